#include "updater/bkDLControl.h"

#include "updater/mUpdate.h"

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QSaveFile>
#include <QUrl>

namespace updater {

bkDLControl::bkDLControl(QWidget* parent)
    : QWidget(parent)
    , m_backColor(QApplication::palette().color(QPalette::Button))
    , m_foreColor(QApplication::palette().color(QPalette::ButtonText))
    , m_manager(new QNetworkAccessManager(this))
{
    m_manager->setProxy(QNetworkProxy::NoProxy);
    setAutoFillBackground(false);
}

bkDLControl::~bkDLControl()
{
    // Closing abandons a running read without signals.
    Abort();
}

void bkDLControl::setBackColor(const QColor& color)
{
    m_backColor = color;
    update();
}

void bkDLControl::setForeColor(const QColor& color)
{
    m_foreColor = color;
    update();
}

void bkDLControl::setBorderStyle(int style)
{
    m_borderStyle = style;
    update();
}

void bkDLControl::setFileURL(const QString& url)
{
    m_fileUrl = url;
    m_saveFileName = SaveNameFor(m_saveFilePath, m_fileUrl);
}

void bkDLControl::setSaveFilePath(const QString& path)
{
    m_saveFilePath = path;
    m_saveFileName = SaveNameFor(m_saveFilePath, m_fileUrl);
}

void bkDLControl::setFailOnRedirect(bool on) { m_failOnRedirect = on; }
void bkDLControl::setRenameOnRedirect(bool on) { m_renameOnRedirect = on; }

void bkDLControl::setShowProgress(bool on)
{
    m_showProgress = on;
    update();
}

QString bkDLControl::SaveNameFor(const QString& folder, const QString& url)
{
    if (folder.isEmpty() || url.isEmpty())
        return {};
    const QString name = FileNameFromUrl(url);
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

bool bkDLControl::BeginDownload(bool wait)
{
    if (m_busy || m_saveFilePath.isEmpty() || m_fileUrl.isEmpty())
        return false;
    m_busy = true;
    m_fileSize = 0;
    m_bytesRead = 0;
    m_connectionAddress.clear();
    m_cacheFile.clear();
    m_redirectFile.clear();
    m_mimeType.clear();
    m_done = false;

    const QUrl url(m_fileUrl);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
        const QString description = QStringLiteral("The address cannot be read: ") + m_fileUrl;
        ReportError(1, description);
        hooks().Inform(this, QStringLiteral("bkDLControl Internal Error: 1"),
                       QStringLiteral("Error: 1\n") + description);
        return false;
    }
    Start(m_fileUrl);
    if (!wait)
        return true;
    QEventLoop loop;
    auto stop = [&loop] { loop.quit(); };
    const auto c1 = connect(this, &bkDLControl::DLComplete, &loop, stop, Qt::QueuedConnection);
    const auto c2 = connect(this, &bkDLControl::DLCanceled, &loop, stop, Qt::QueuedConnection);
    if (m_busy)
        loop.exec();
    disconnect(c1);
    disconnect(c2);
    return m_done;
}

void bkDLControl::Start(const QString& address)
{
    QNetworkRequest request{QUrl(address)};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_begun = false;
    QNetworkReply* reply = m_manager->get(request);
    m_reply = reply;
    const QUrl url = request.url();
    connect(reply, &QNetworkReply::socketStartedConnecting, this, [this, url] {
        m_connectionAddress = url.host() + u':' + QString::number(url.port(url.scheme() == u"https" ? 443 : 80));
        emit DLConnected(m_connectionAddress);
        update();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, &bkDLControl::OnMetaData);
    // Progress from the data itself: the reply's own progress signal is
    // throttled and can stay silent for a transfer that stalls early. The
    // data is only read at the end, so what is buffered is what arrived.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { OnProgress(reply->bytesAvailable()); });
    connect(reply, &QNetworkReply::finished, this, &bkDLControl::OnFinished);
}

void bkDLControl::Abort()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    // Aborting from inside one of the reply's own signals upsets it; let the
    // signal return first.
    QMetaObject::invokeMethod(reply, [reply] {
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }, Qt::QueuedConnection);
}

void bkDLControl::Drop()
{
    // The answer is not wanted (an error page or a redirect): let it finish on
    // its own and forget it; aborting it from its own signal upsets it.
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    if (reply->isFinished())
        reply->deleteLater();
    else
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

void bkDLControl::OnMetaData()
{
    if (!m_reply || m_begun)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant location = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (status >= 300 && status < 400 && location.isValid()) {
        const QString target = m_reply->url().resolved(location.toUrl()).toString();
        m_redirectFile = target;
        Drop();
        if (m_failOnRedirect) {
            ReportError(2, QStringLiteral("Redirected to ") + target);
        } else {
            emit DLRedirect(target);
            Start(target);
        }
        update();
        return;
    }
    if (status != 200) {
        // An error page is not the file.
        const QString reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        Drop();
        ReportError(99, QStringLiteral("HTTP ") + QString::number(status) + u' ' + reason);
        return;
    }
    m_begun = true;
    m_mimeType = m_reply->header(QNetworkRequest::ContentTypeHeader).toString();
    if (!m_mimeType.isEmpty())
        emit DLMIMEType(m_mimeType);
    m_fileSize = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    emit DLFileSize(m_fileSize);
    emit DLBeginDownload();
    update();
}

void bkDLControl::OnProgress(qint64 received)
{
    if (!m_begun)
        return;
    m_fraction = m_fileSize >= 1 ? float(received) / float(m_fileSize) : 0.0f;
    m_bytesRead = received;
    emit DLProgress(m_fraction, m_bytesRead, m_fileSize);
    update();
}

void bkDLControl::OnFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    m_reply = nullptr;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError || !m_begun) {
        ReportError(99, reply->errorString());
        return;
    }
    const QByteArray data = reply->readAll();
    if (data.isEmpty()) {
        ReportError(3, QStringLiteral("Zero bytes retrieved"));
        return;
    }
    if (!m_redirectFile.isEmpty() && m_renameOnRedirect)
        m_saveFileName = SaveNameFor(m_saveFilePath, m_redirectFile);
    // Written whole or not at all: a file that cannot be written keeps its
    // previous content.
    QSaveFile file(m_saveFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        ReportError(4, file.errorString() + QStringLiteral(" [") + m_saveFileName + u']');
        return;
    }
    m_done = true;
    emit DLComplete(data.size());
    m_busy = false;
}

void bkDLControl::ReportError(int code, const QString& text)
{
    m_fraction = 0.0f;
    update();
    m_busy = false;
    emit DLError(code, text);
    emit DLComplete(0);
}

void bkDLControl::CancelDownload()
{
    if (!m_busy)
        return;
    Abort();
    m_fraction = 0.0f;
    update();
    m_busy = false;
    emit DLCanceled();
}

void bkDLControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backColor);
    if (m_showProgress && m_fraction > 0.0f)
        painter.fillRect(QRect(0, 0, int(width() * m_fraction), height()), m_foreColor);
    if (m_borderStyle == 1) {
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void bkDLControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Click();
    QWidget::mouseReleaseEvent(event);
}

void bkDLControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    emit DblClick();
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace updater
