#include "platform/net.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace net {

void FetchText(const QUrl& url, qsizetype maxBytes, QObject* context,
               std::function<void(const FetchResult&)> done, int timeoutMs)
{
    auto* manager = new QNetworkAccessManager();
    manager->setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = manager->get(request);
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    auto body = std::make_shared<QByteArray>();
    auto truncated = std::make_shared<bool>(false);

    // Read as the data comes so that an over-long answer is not held whole;
    // once it is longer than wanted the rest is not fetched.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, truncated, maxBytes] {
        const QByteArray chunk = reply->readAll();
        if (*truncated)
            return;
        const qsizetype room = maxBytes - body->size();
        if (chunk.size() > room) {
            body->append(chunk.left(room));
            *truncated = true;
            reply->abort();
        } else {
            body->append(chunk);
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, manager, guard, hasContext, body, truncated, maxBytes, done] {
        FetchResult result;
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray rest = *truncated ? QByteArray() : reply->readAll();
        if (!*truncated) {
            const qsizetype room = maxBytes - body->size();
            body->append(rest.left(room));
            *truncated = rest.size() > room;
        }
        result.body = *body;
        result.truncated = *truncated;
        // A cut answer was ended here: that is no failure of the fetch.
        const bool cut = *truncated && reply->error() == QNetworkReply::OperationCanceledError;
        if (!cut && reply->error() != QNetworkReply::NoError && (result.status == 0 || result.status == 200))
            result.error = reply->errorString();
        reply->deleteLater();
        manager->deleteLater();
        if (hasContext && !guard)
            return;
        done(result);
    });
}

} // namespace net
