/*
 * Downloads one file over HTTP into a hidden file beside the target and draws the progress as a
 * bar. BeginDownload checks the address and calls Start; the signals of the HttpGet then lead
 * through OnHead, WriteBody and OnEnded to Finish, and a followed redirect goes back to Start.
 * m_busy spans the whole read with its redirects, m_begun says that an answer's head was accepted,
 * and m_done that the file is in place. Failures of a read meet in ReportError, which sends
 * DLError and then DLComplete(0); a cancel sends DLCanceled alone.
 */
#include "updater/bkDLControl.h"

#include "platform/plainfile.h"
#include "updater/PropertyBag.h"
#include "updater/mUpdate.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryFile>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace updater {

namespace {

// Redirects a read follows (FailOnRedirect off) before it gives up.
constexpr int kMaxRedirects = 10;
// How much the socket may hold ahead of what is written.
constexpr qint64 kReadBuffer = 256 * 1024;

QColor DefaultBackColor() { return QApplication::palette().color(QPalette::Button); }
QColor DefaultForeColor() { return QApplication::palette().color(QPalette::ButtonText); }

// One bit per button: left and middle held together give 1 + 4 = 5.
int VbButtons(Qt::MouseButtons buttons)
{
    return (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0)
        | (buttons & Qt::MiddleButton ? 4 : 0);
}

// Built the same way: Ctrl with Alt gives 2 + 4 = 6, and other modifiers are left out.
int VbShift(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0)
        | (modifiers & Qt::AltModifier ? 4 : 0);
}

} // namespace

bkDLControl::bkDLControl(QWidget* parent)
    : QWidget(parent)
{
    // paintEvent fills the whole area itself. Mouse tracking makes MouseMove come without a
    // pressed button too.
    setAutoFillBackground(false);
    setMouseTracking(true);
    InitProperties();
}

bkDLControl::~bkDLControl()
{
    // Closing abandons a running read without signals.
    Abort();
    // This removes a partial file; after a finished download m_cache is null and the saved file
    // stays.
    DropCacheFile();
}

void bkDLControl::InitProperties()
{
    m_backColor = DefaultBackColor();
    m_foreColor = DefaultForeColor();
    // The base class setter is called here and in ReadProperties because the control's own one
    // would emit PropertyChanged.
    QWidget::setFont(parentWidget() ? parentWidget()->font() : QApplication::font());
    m_fileUrl.clear();
    m_saveFilePath.clear();
    m_saveFileName.clear();
    m_failOnRedirect = true;
    m_renameOnRedirect = true;
    m_showProgress = true;
    ClearReported();
}

// Clears what the last read reported; address, folder and options stay. The -1 keeps "no length
// known" apart from an announced length of 0.
void bkDLControl::ClearReported()
{
    m_fileSize = 0;
    m_announced = -1;
    m_bytesRead = 0;
    m_connectionAddress.clear();
    m_cacheFile.clear();
    m_redirectFile.clear();
    m_mimeType.clear();
    m_done = false;
}

void bkDLControl::ReadProperties(const PropertyBag& bag)
{
    const QFont holderFont = parentWidget() ? parentWidget()->font() : QApplication::font();
    m_backColor = bag.ReadProperty(QStringLiteral("BackColor"), DefaultBackColor()).value<QColor>();
    m_foreColor = bag.ReadProperty(QStringLiteral("ForeColor"), DefaultForeColor()).value<QColor>();
    QWidget::setEnabled(bag.ReadProperty(QStringLiteral("Enabled"), true).toBool());
    QWidget::setFont(bag.ReadProperty(QStringLiteral("Font"), holderFont).value<QFont>());
    m_borderStyle = bag.ReadProperty(QStringLiteral("BorderStyle"), 1).toInt();
    // Stored as read: the file name is derived only when they are set.
    m_fileUrl = bag.ReadProperty(QStringLiteral("FileURL"), QString()).toString();
    m_saveFilePath = bag.ReadProperty(QStringLiteral("SaveFilePath"), QString()).toString();
    m_failOnRedirect = bag.ReadProperty(QStringLiteral("FailOnRedirect"), true).toBool();
    m_renameOnRedirect = bag.ReadProperty(QStringLiteral("RenameOnRedirect"), true).toBool();
    m_showProgress = bag.ReadProperty(QStringLiteral("ShowProgress"), true).toBool();
    update();
}

// Each default must match the one in ReadProperties, because a value equal to it is not stored: a
// BorderStyle of 1 is left out and comes back only as the reader's default.
void bkDLControl::WriteProperties(PropertyBag& bag) const
{
    const QFont holderFont = parentWidget() ? parentWidget()->font() : QApplication::font();
    // Default colours are left out as well, so on reading they are taken from the palette in use
    // at that time.
    bag.WriteProperty(QStringLiteral("BackColor"), m_backColor, DefaultBackColor());
    bag.WriteProperty(QStringLiteral("ForeColor"), m_foreColor, DefaultForeColor());
    bag.WriteProperty(QStringLiteral("Enabled"), isEnabled(), true);
    bag.WriteProperty(QStringLiteral("Font"), font(), holderFont);
    bag.WriteProperty(QStringLiteral("BorderStyle"), m_borderStyle, 1);
    bag.WriteProperty(QStringLiteral("FileURL"), m_fileUrl, QString());
    bag.WriteProperty(QStringLiteral("SaveFilePath"), m_saveFilePath, QString());
    bag.WriteProperty(QStringLiteral("FailOnRedirect"), m_failOnRedirect, true);
    bag.WriteProperty(QStringLiteral("RenameOnRedirect"), m_renameOnRedirect, true);
    bag.WriteProperty(QStringLiteral("ShowProgress"), m_showProgress, true);
}

void bkDLControl::setBackColor(const QColor& color)
{
    m_backColor = color;
    update();
    emit PropertyChanged(QStringLiteral("BackColor"));
}

void bkDLControl::setForeColor(const QColor& color)
{
    m_foreColor = color;
    update();
    emit PropertyChanged(QStringLiteral("ForeColor"));
}

void bkDLControl::setEnabled(bool on)
{
    QWidget::setEnabled(on);
    emit PropertyChanged(QStringLiteral("Enabled"));
}

void bkDLControl::setFont(const QFont& font)
{
    QWidget::setFont(font);
    emit PropertyChanged(QStringLiteral("Font"));
}

void bkDLControl::setBorderStyle(int style)
{
    m_borderStyle = style;
    update();
    emit PropertyChanged(QStringLiteral("BorderStyle"));
}

// Both this setter and setSaveFilePath derive the save name, so they can be called in either
// order. This also replaces a name that Finish took from a redirect.
void bkDLControl::setFileURL(const QString& url)
{
    m_fileUrl = url;
    m_saveFileName = SaveNameFor(m_saveFilePath, m_fileUrl);
    emit PropertyChanged(QStringLiteral("FileURL"));
}

void bkDLControl::setSaveFilePath(const QString& path)
{
    m_saveFilePath = path;
    m_saveFileName = SaveNameFor(m_saveFilePath, m_fileUrl);
    emit PropertyChanged(QStringLiteral("SaveFilePath"));
}

void bkDLControl::setFailOnRedirect(bool on)
{
    m_failOnRedirect = on;
    emit PropertyChanged(QStringLiteral("FailOnRedirect"));
}

void bkDLControl::setRenameOnRedirect(bool on)
{
    m_renameOnRedirect = on;
    emit PropertyChanged(QStringLiteral("RenameOnRedirect"));
}

void bkDLControl::setShowProgress(bool on)
{
    m_showProgress = on;
    update();
    emit PropertyChanged(QStringLiteral("ShowProgress"));
}

// Gives no name until both parts are set. If the address yields "x.bin", the folders "/tmp/a" and
// "/tmp/a/" both give "/tmp/a/x.bin".
QString bkDLControl::SaveNameFor(const QString& folder, const QString& url)
{
    if (folder.isEmpty() || url.isEmpty())
        return {};
    const QString name = FileNameFromUrl(url);
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// Refuses, without a signal, while a read runs or when address or folder is empty. Without `wait`,
// true means only that the read was started; with it, that the file was saved.
bool bkDLControl::BeginDownload(bool wait)
{
    if (m_busy || m_saveFilePath.isEmpty() || m_fileUrl.isEmpty())
        return false;
    m_busy = true;
    ClearReported();
    m_redirects = 0;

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
    // The nested loop keeps events running while the caller waits. DLError needs no connection,
    // because ReportError sends DLComplete after it.
    QEventLoop loop;
    auto stop = [&loop] { loop.quit(); };
    // Being queued, the quit runs only after the sending method has returned, and so after Finish
    // has cleared m_busy.
    const auto c1 = connect(this, &bkDLControl::DLComplete, &loop, stop, Qt::QueuedConnection);
    const auto c2 = connect(this, &bkDLControl::DLCanceled, &loop, stop, Qt::QueuedConnection);
    // If Start has already ended the read, its signal has passed and nothing would end the loop.
    if (m_busy)
        loop.exec();
    disconnect(c1);
    disconnect(c2);
    return m_done;
}

// Makes one request; OnHead calls this again for each redirect it follows. The redirect count and
// m_redirectFile carry over, since they are reset only in BeginDownload.
void bkDLControl::Start(const QString& address)
{
    m_begun = false;
    m_sniffed = false;
    auto* get = new net::HttpGet(QUrl(address), m_transferTimeoutMs, kReadBuffer, this);
    m_get = get;
    connect(get, &net::HttpGet::Connecting, this, [this](const QString& at) {
        m_connectionAddress = at;
        emit DLConnected(m_connectionAddress);
        update();
    });
    connect(get, &net::HttpGet::HeadArrived, this, &bkDLControl::OnHead);
    // Body bytes are passed on only once OnHead has opened the cache file that WriteBody needs.
    connect(get, &net::HttpGet::BodyArrived, this, [this](const QByteArray& bytes) {
        if (m_begun)
            WriteBody(bytes);
    });
    connect(get, &net::HttpGet::Ended, this, &bkDLControl::OnEnded);
    get->Start();
}

// A null m_get marks the read as over, which Finish checks first.
void bkDLControl::Abort()
{
    if (m_get)
        m_get->Stop();
    m_get = nullptr;
}

// Does nothing without a cache file, so ReportError can call it at any stage, even for an address
// refused before the first request.
void bkDLControl::DropCacheFile()
{
    if (!m_cache)
        return;
    m_cache->close();
    QFile::remove(m_cache->fileName());
    m_cache.reset();
}

// Returns an empty string on success, otherwise the reason with the target's name. The folder has
// to exist already.
QString bkDLControl::OpenCacheFile()
{
    // The data goes into a hidden file beside the target, which replaces the
    // target only when the transfer is complete.
    const QString folder = QFileInfo(m_saveFileName).absolutePath();
    QTemporaryFile temp(folder + QStringLiteral("/.") + FileNameFromUrl(m_saveFileName)
                        + QStringLiteral(".XXXXXX.part"));
    // QTemporaryFile serves only to create a file with a free name. Without this line its
    // destructor would remove the file that m_cache goes on to write.
    temp.setAutoRemove(false);
    if (!temp.open())
        return temp.errorString() + QStringLiteral(" [") + m_saveFileName + u']';
    m_cacheFile = temp.fileName();
    temp.close();
    m_cache = std::make_unique<QFile>(m_cacheFile);
    if (!m_cache->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString reason = m_cache->errorString();
        DropCacheFile();
        return reason + QStringLiteral(" [") + m_saveFileName + u']';
    }
    return {};
}

void bkDLControl::OnEnded(const QString& networkError)
{
    // Nothing for the time limit is said as it is, however far the answer got.
    if (m_get && m_get->TimedOut()) {
        ReportError(99, networkError);
        return;
    }
    Finish(networkError);
}

// Judges the head before any of the body is saved: redirect, status, length, type, and last
// whether the cache file opens. A refusal leaves m_begun false.
void bkDLControl::OnHead()
{
    const net::HttpAnswerReader& answer = m_get->Answer();
    const int status = answer.Status();
    const QByteArray location = answer.Header("location");
    if (status >= 300 && status < 400 && !location.isEmpty()) {
        const QUrl next = m_get->Url().resolved(QUrl::fromEncoded(location));
        const QString target = next.toString();
        m_redirectFile = target;
        Abort();
        const QString scheme = next.scheme().toLower();
        // With FailOnRedirect on, as it is by default, the first redirect ends the read. Otherwise
        // ten are followed, and the eleventh brings the count to 11 and is refused.
        if (m_failOnRedirect) {
            ReportError(2, QStringLiteral("Redirected to ") + target);
        } else if (++m_redirects > kMaxRedirects) {
            ReportError(99, QStringLiteral("Too many redirects: ") + target);
        } else if ((scheme != u"http" && scheme != u"https") || next.host().isEmpty()) {
            ReportError(99, QStringLiteral("Redirected to an address that cannot be read: ") + target);
        } else {
            emit DLRedirect(target);
            Start(target);
        }
        update();
        return;
    }
    // This also refuses a 206, and a 3xx answer that came without a location.
    if (status != 200) {
        // An error page is not the file.
        ReportError(99, QStringLiteral("HTTP ") + QString::number(status) + u' '
                            + QString::fromLatin1(answer.Reason()));
        return;
    }
    m_mimeType = QString::fromLatin1(answer.Header("content-type"));
    m_announced = answer.Length();
    // A negative length becomes 0, the size reported when none is known, while m_announced keeps
    // the value for the transfer checks. Such an answer passes the test below, so WriteBody checks
    // the running total too.
    m_fileSize = std::max<qint64>(m_announced, 0);
    if (m_fileSize > m_maxBytes) {
        ReportError(99, QStringLiteral("The file is larger than ") + QString::number(m_maxBytes)
                            + QStringLiteral(" bytes: ") + QString::number(m_fileSize));
        return;
    }
    const QString targetName = FileNameFromUrl(
        !m_redirectFile.isEmpty() && m_renameOnRedirect ? m_redirectFile : m_fileUrl);
    // Only the name and the type can be judged yet; WriteBody repeats the test with the first
    // bytes.
    if (m_refuseHtml && IsHtmlInPlaceOfFile(targetName, m_mimeType, QByteArray())) {
        ReportError(99, QStringLiteral("An HTML page in place of ") + targetName);
        return;
    }
    if (const QString failure = OpenCacheFile(); !failure.isEmpty()) {
        ReportError(4, failure);
        return;
    }
    m_begun = true;
    if (!m_mimeType.isEmpty())
        emit DLMIMEType(m_mimeType);
    emit DLCacheFile(m_cacheFile);
    emit DLFileSize(m_fileSize);
    emit DLBeginDownload();
    update();
}

bool bkDLControl::WriteBody(const QByteArray& chunk)
{
    // Only the first chunk of an answer is looked at, before it is written.
    if (m_refuseHtml && !m_sniffed) {
        m_sniffed = true;
        const QString targetName = FileNameFromUrl(
            !m_redirectFile.isEmpty() && m_renameOnRedirect ? m_redirectFile : m_fileUrl);
        if (IsHtmlInPlaceOfFile(targetName, QString(), chunk)) {
            ReportError(99, QStringLiteral("An HTML page in place of ") + targetName);
            return false;
        }
    }
    // The new chunk is counted in beforehand: with 90 bytes read and 20 arriving, 110 is checked
    // before any of the 20 is written.
    if (const TransferVerdict verdict = CheckTransferData(m_announced, m_bytesRead + chunk.size(), m_maxBytes);
        !verdict.ok()) {
        ReportError(verdict.code, verdict.text);
        return false;
    }
    // A short write, as on a full disk, ends the download. The error text is put together before
    // ReportError drops m_cache.
    if (m_cache->write(chunk) != chunk.size()) {
        ReportError(4, m_cache->errorString() + QStringLiteral(" [") + m_saveFileName + u']');
        return false;
    }
    m_bytesRead += chunk.size();
    // 50 of 200 bytes give 0.25. With an unknown size the fraction is 0 and paintEvent draws no
    // bar.
    m_fraction = m_fileSize >= 1 ? float(m_bytesRead) / float(m_fileSize) : 0.0f;
    emit DLProgress(m_fraction, m_bytesRead, m_fileSize);
    update();
    return true;
}

void bkDLControl::Finish(const QString& networkError)
{
    // An end that comes in after an error or a cancel must not be reported a second time.
    if (!m_get)
        return;
    Abort();
    // A chunked answer without its last chunk, a reset connection or a
    // length that was not met: whatever the network reports, or a byte
    // missing, the transfer failed.
    if (const TransferVerdict verdict = CheckTransferEnd(networkError, m_announced, m_bytesRead); !verdict.ok()) {
        ReportError(verdict.code, verdict.text);
        return;
    }
    if (!m_begun || !m_cache) {
        // No answer to save (none of the checks above should let this pass).
        ReportError(99, QStringLiteral("No answer was received"));
        return;
    }
    // Only the file name follows the redirect. The folder is unchanged, so the cache file still
    // lies beside the target.
    if (!m_redirectFile.isEmpty() && m_renameOnRedirect)
        m_saveFileName = SaveNameFor(m_saveFilePath, m_redirectFile);
    // The complete data replaces the file in one step: a file that cannot be
    // written keeps its previous content.
    QString failure;
    // A new file as any program makes it (the cache file was private).
    ::fchmod(m_cache->handle(), plainfile::NewFileMode(false));
    // flush hands Qt's buffer to the system and fsync sends it to the disk. Both come before the
    // rename, so that the target's name is not given to data still waiting to be written.
    if (!m_cache->flush() || ::fsync(m_cache->handle()) != 0)
        failure = m_cache->errorString().isEmpty() ? QString::fromLocal8Bit(std::strerror(errno))
                                                   : m_cache->errorString();
    m_cache->close();
    // rename works only within one file system, which is why the cache file was made in the
    // target's folder.
    if (failure.isEmpty()
        && std::rename(QFile::encodeName(m_cacheFile).constData(),
                       QFile::encodeName(m_saveFileName).constData()) != 0)
        failure = QString::fromLocal8Bit(std::strerror(errno));
    // m_cache is closed but still set here, so ReportError can remove the cache file.
    if (!failure.isEmpty()) {
        ReportError(4, failure + QStringLiteral(" [") + m_saveFileName + u']');
        return;
    }
    m_cache.reset();
    m_done = true;
    // m_busy stays on during this signal: a handler that calls BeginDownload directly gets false
    // and has to start the next file later, as Frm_update does with its timer.
    emit DLComplete(m_bytesRead);
    m_busy = false;
}

// Unlike Finish, this clears m_busy before the signals. DLError comes first with the text, and
// Frm_update relies on having it when DLComplete(0) follows.
void bkDLControl::ReportError(int code, const QString& text)
{
    // Nothing of a failed read stays: the read ends and its data goes.
    Abort();
    DropCacheFile();
    m_fraction = 0.0f;
    update();
    m_busy = false;
    emit DLError(code, text);
    emit DLComplete(0);
}

// Does nothing when idle. DLComplete is not sent, so whoever waits for the end has to watch
// DLCanceled as well, as BeginDownload does.
void bkDLControl::CancelDownload()
{
    if (!m_busy)
        return;
    Abort();
    DropCacheFile();
    m_fraction = 0.0f;
    update();
    m_busy = false;
    emit DLCanceled();
}

void bkDLControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backColor);
    // The bar is cut to whole pixels: a width of 249 at 0.25 gives 62.
    if (m_showProgress && m_fraction > 0.0f)
        painter.fillRect(QRect(0, 0, int(width() * m_fraction), height()), m_foreColor);
    if (m_borderStyle == 1) {
        painter.setPen(palette().color(QPalette::Mid));
        // drawRect puts the right and bottom lines one pixel beyond the given size, so the
        // rectangle is made smaller to keep them visible.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void bkDLControl::mousePressEvent(QMouseEvent* event)
{
    emit MouseDown(VbButtons(event->button()), VbShift(event->modifiers()),
                   float(event->position().x()), float(event->position().y()));
    QWidget::mousePressEvent(event);
}

void bkDLControl::mouseMoveEvent(QMouseEvent* event)
{
    // A move has no button of its own, so the held ones are sent; press and release send the one
    // that changed.
    emit MouseMove(VbButtons(event->buttons()), VbShift(event->modifiers()),
                   float(event->position().x()), float(event->position().y()));
    QWidget::mouseMoveEvent(event);
}

void bkDLControl::mouseReleaseEvent(QMouseEvent* event)
{
    emit MouseUp(VbButtons(event->button()), VbShift(event->modifiers()),
                 float(event->position().x()), float(event->position().y()));
    // Releasing the left button outside the control gives MouseUp but no Click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Click();
    QWidget::mouseReleaseEvent(event);
}

void bkDLControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit DblClick();
    // The base class hands a double click to mousePressEvent, so MouseDown follows DblClick.
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace updater
