#include "platform/net.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

namespace net {

bool IsSameHostRedirect(const QUrl& from, const QUrl& to)
{
    const QString scheme = to.scheme().toLower();
    if ((scheme != u"http" && scheme != u"https") || to.host().isEmpty()
        || to.host().compare(from.host(), Qt::CaseInsensitive) != 0)
        return false;
    // Another port is another server, unless the move is from http to https.
    const int defaultPort = scheme == u"https" ? 443 : 80;
    return scheme != from.scheme().toLower()
        || to.port(defaultPort) == from.port(defaultPort);
}

void FetchText(const QUrl& url, qsizetype maxBytes, QObject* context,
               std::function<void(const FetchResult&)> done, int timeoutMs)
{
    auto* manager = new QNetworkAccessManager();
    manager->setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = manager->get(request);
    // Qt buffers no more than this ahead of what has been read.
    reply->setReadBufferSize(std::max<qsizetype>(maxBytes + 1, 4096));
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    struct State {
        QByteArray body;
        bool truncated = false;
        QString refused; // why a redirect was not followed
        QUrl current;    // the address being read
    };
    auto state = std::make_shared<State>();

    state->current = url;
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, state](const QUrl& to) {
        // The reply already names the new address here: compare with the
        // address the last answer came from.
        if (IsSameHostRedirect(state->current, to)) {
            state->current = to;
            emit reply->redirectAllowed();
            return;
        }
        state->refused = QStringLiteral("redirected to another host: ") + to.toString();
        QMetaObject::invokeMethod(reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
    });
    // Read as the data comes, and stop reading once the limit is passed: the
    // rest of an over-long answer is never fetched.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, maxBytes] {
        if (state->truncated)
            return;
        const QByteArray chunk = reply->readAll();
        const qsizetype room = maxBytes - state->body.size();
        if (chunk.size() <= room) {
            state->body.append(chunk);
            return;
        }
        state->body.append(chunk.left(room));
        state->truncated = true;
        // Aborting from inside the reply's own signal upsets it.
        QMetaObject::invokeMethod(reply, [reply] {
            if (!reply->isFinished())
                reply->abort();
        }, Qt::QueuedConnection);
    });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, manager, guard, hasContext, state, maxBytes, done] {
        FetchResult result;
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (!state->truncated && state->refused.isEmpty()) {
            const QByteArray rest = reply->readAll();
            const qsizetype room = maxBytes - state->body.size();
            state->body.append(rest.left(room));
            state->truncated = rest.size() > room;
        }
        result.body = state->body;
        result.truncated = state->truncated;
        if (!state->refused.isEmpty()) {
            result.status = 0;
            result.body.clear();
            result.error = state->refused;
        } else if (state->truncated) {
            // The abort that stopped the reading is no failure.
        } else if (reply->error() != QNetworkReply::NoError
                   && (result.status == 0 || result.status == 200)) {
            result.error = reply->errorString();
        }
        reply->deleteLater();
        manager->deleteLater();
        if (hasContext && !guard)
            return;
        done(result);
    });
}

} // namespace net
