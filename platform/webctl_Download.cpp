#include "platform/webctl_Download.h"
#include "platform/downloadfile.h"
#include "platform/plainfile.h"
#include "platform/shell.h"
#include "platform/webctl.h"
#include "platform/webctl_WebBrowserControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QHash>
#include <QRegularExpression>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace webctl {

struct DownloadCopy {
    QString from;
    QString to; // beside the target, tracked while it exists
    qint64 size = 0;
    std::atomic<bool> stop{false};
    std::atomic<qint64> copied{0};
    // Set by the copying thread before it ends: whether `to` holds every
    // byte, else why not (`to` is gone then).
    bool ok = false;
    QString why;
    // The event loop's only.
    QThread* thread = nullptr;
    QPointer<DownloadWindow> window;
};

namespace {

DownloadServices& services()
{
    static DownloadServices s;
    return s;
}

DownloadCopyHook& copyHook()
{
    static DownloadCopyHook hook;
    return hook;
}

std::function<qint64()>& clockOverride()
{
    static std::function<qint64()> clock;
    return clock;
}

qint64 steadyMs()
{
    if (clockOverride())
        return clockOverride()();
    static QElapsedTimer since;
    if (!since.isValid())
        since.start();
    return since.elapsed();
}

// Copies `c.from` to the new file `c.to` piece by piece until done or
// stopped; runs on a thread of its own. Whatever stops it short removes
// `c.to`.
void runCopy(DownloadCopy& c)
{
    constexpr qint64 kPiece = 1 << 20;
    QFile in;
    QFile out(c.to);
    auto fail = [&](const QString& why) {
        c.ok = false;
        c.why = why;
        out.close();
        QFile::remove(c.to);
    };
    // A file this copy did not make is never removed: nothing is written
    // until the new file is there.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        c.why = QStringLiteral("无法在目标文件夹中写入（%1）").arg(out.errorString());
        return;
    }
    // Never waiting on what is not a plain file under the download's name.
    const int fd = plainfile::Open(QFile::encodeName(c.from), O_RDONLY);
    if (fd < 0)
        return fail(QStringLiteral("无法读取下载的文件（%1）")
                        .arg(errno == ENODEV ? QStringLiteral("不是普通文件") : QString::fromLocal8Bit(std::strerror(errno))));
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(QStringLiteral("无法读取下载的文件（%1）").arg(in.errorString()));
    }
    QByteArray piece(kPiece, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        if (copyHook())
            copyHook()(copied, c.size, c.stop);
        if (c.stop)
            return fail(QStringLiteral("已取消"));
        const qint64 n = in.read(piece.data(), kPiece);
        if (n < 0)
            return fail(QStringLiteral("无法读取下载的文件（%1）").arg(in.errorString()));
        if (n == 0)
            break;
        if (out.write(piece.constData(), n) != n)
            return fail(QStringLiteral("无法复制到目标文件夹（%1）").arg(out.errorString()));
        copied += n;
        c.copied = copied;
    }
    // On the disk before it takes the target's name.
    if (!out.flush() || ::fsync(out.handle()) != 0)
        return fail(QStringLiteral("无法复制到目标文件夹（%1）").arg(qt_error_string(errno)));
    out.close();
    if (copied != c.size)
        return fail(QStringLiteral("下载的文件在复制时改变了"));
    c.ok = true;
}

void logLine(const QString& line)
{
    if (services().log)
        services().log(line);
    else
        std::fprintf(stderr, "%s\n", qPrintable(line));
}

// The host a download comes from, as the prompt names it.
QString sourceHost(const QUrl& url)
{
    if (url.scheme() == QLatin1String("blob"))
        return sourceHost(QUrl(url.path()));
    if (!url.host().isEmpty())
        return url.port() > 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port()) : url.host();
    return url.scheme() + QLatin1Char(':');
}

// The address for the log: no more than the start of a long one.
QString logAddress(const QUrl& url) { return url.toString(QUrl::RemoveUserInfo).left(300); }

// The window a download's prompt belongs to: its page's, else the active one.
QWidget* ownerOf(QWebEnginePage* page)
{
    for (QObject* o = page ? page->parent() : nullptr; o; o = o->parent()) {
        if (auto* w = qobject_cast<QWidget*>(o))
            return w->window();
    }
    return QApplication::activeWindow();
}

// The addresses pages went to, the latest last (NotePageAddress).
struct PageAddress {
    QPointer<QWebEnginePage> page;
    QUrl url;
};
constexpr qsizetype kMaxPageAddresses = 256;
QList<PageAddress>& pageAddresses()
{
    static QList<PageAddress> list;
    return list;
}

// A download's address and a navigation's compare without the fragment,
// which never reaches the server.
QUrl downloadAddress(const QUrl& url) { return url.adjusted(QUrl::RemoveFragment); }

// The control that shows a page.
WebBrowserControl* controlOf(QWebEnginePage* page)
{
    for (QObject* o = page; o; o = o->parent())
        if (auto* control = qobject_cast<WebBrowserControl*>(o))
            return control;
    return nullptr;
}

// The record of this process, whose lock tells other starts it is alive,
// and the lock file that earlier versions kept beside it.
QString recordPath(const QString& folder, qint64 pid)
{
    return QDir(folder).filePath(QStringLiteral("downloads-%1.list").arg(pid));
}
QString recordLockPath(const QString& folder, qint64 pid)
{
    return QDir(folder).filePath(QStringLiteral("downloads-%1.lock").arg(pid));
}

QLabel* elidedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Downloads the engine asked for, by profile and id: the engine asks again
// for a download it tries to take up after a network failure.
struct Asked {
    QPointer<DownloadAsk> ask;       // while the user is asked
    QPointer<DownloadWindow> window; // once answered
};
QHash<QString, Asked>& askedDownloads()
{
    static QHash<QString, Asked> asked;
    return asked;
}

void onDownloadRequested(QWebEngineDownloadRequest* request)
{
    // Page saves are given their file by the page's Save As.
    if (!request || request->isSavePageDownload()
        || request->state() != QWebEngineDownloadRequest::DownloadRequested)
        return;
    // The program closes: nothing new is asked or taken.
    if (PageBoxesRefused()) {
        request->cancel();
        return;
    }
    // A download taken up again after a network failure has already been
    // reported failed and its file removed, so it stays ended.
    const QString key = QStringLiteral("%1/%2").arg(quintptr(request->parent())).arg(request->id());
    if (askedDownloads().contains(key)) {
        request->cancel();
        const Asked asked = askedDownloads().value(key);
        if (asked.window)
            asked.window->failInterrupted();
        else if (asked.ask)
            asked.ask->FailInterrupted();
        return;
    }
    const QString serverName =
        request->suggestedFileName().isEmpty() ? request->downloadFileName() : request->suggestedFileName();
    DownloadOffer offer;
    offer.fileName = SafeDownloadName(DecodeServerFileName(serverName), request->mimeType());
    offer.mimeType = request->mimeType();
    offer.totalBytes = request->totalBytes() > 0 ? request->totalBytes() : -1;
    offer.url = request->url();
    // The engine takes the answer only before this returns, and holds every
    // page while it waits: the download is taken at once under a temporary
    // name in the download folder, and the user is asked from the event
    // loop while it arrives.
    // A download folder the user cannot write leaves the file to the
    // program's private folder until it goes where the user chooses.
    QString folder = shell::DownloadFolder();
    if (!QFileInfo(folder).isWritable() && !shell::ProgramTempFolder().isEmpty())
        folder = shell::ProgramTempFolder();
    const QString proposed = QDir(folder).filePath(FreeDownloadName(folder, offer.fileName));
    const QFileInfo part(DownloadWindow::PartNameFor(proposed));
    request->setDownloadDirectory(part.absolutePath());
    request->setDownloadFileName(part.fileName());
    request->accept();
    // A new window that turned into this download shows nothing: it closes
    // as a page's own window.close() closes it (once this delivery has
    // returned), and the question goes to the window that stays.
    QWebEnginePage* from = PageOfDownload(request);
    QWidget* owner = ownerOf(from);
    WebBrowserControl* made = from ? controlOf(from) : nullptr;
    if (made && made->MadeForNewWindowAndEmpty()) {
        if (made->isWindow())
            owner = nullptr;
        QPointer<WebBrowserControl> guard(made);
        QTimer::singleShot(0, made, [guard] {
            if (guard && guard->MadeForNewWindowAndEmpty())
                guard->CloseAsPageAsked();
        });
    }
    auto* ask = new DownloadAsk(request, offer, part.absoluteFilePath(), owner, key);
    askedDownloads().insert(key, {ask, nullptr});
    QMetaObject::invokeMethod(ask, &DownloadAsk::Ask, Qt::QueuedConnection);
}

} // namespace

void NotePageAddress(QWebEnginePage* page, const QUrl& url)
{
    if (!page || url.isEmpty())
        return;
    const QUrl address = downloadAddress(url);
    QList<PageAddress>& list = pageAddresses();
    list.removeIf([&](const PageAddress& a) { return !a.page || (a.page == page && a.url == address); });
    list.append({page, address});
    while (list.size() > kMaxPageAddresses)
        list.removeFirst();
}

QWebEnginePage* PageOfDownload(const QWebEngineDownloadRequest* request)
{
    if (!request)
        return nullptr;
    const QUrl address = downloadAddress(request->url());
    const QList<PageAddress>& list = pageAddresses();
    for (auto a = list.crbegin(); a != list.crend(); ++a)
        if (a->page && a->url == address)
            return a->page;
    return nullptr;
}

void SetDownloadServices(DownloadServices s) { services() = std::move(s); }

void SetDownloadCopyHook(DownloadCopyHook hook) { copyHook() = std::move(hook); }

void SetDownloadClock(std::function<qint64()> clock) { clockOverride() = std::move(clock); }

void WatchDownloads(QWebEngineProfile* profile)
{
    static const char kWatched[] = "corvaneDownloadsWatched";
    if (!profile || profile->property(kWatched).toBool())
        return;
    profile->setProperty(kWatched, true);
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile, &onDownloadRequested);
}

// ---- The prompt ------------------------------------------------------------

QString DownloadPrompt::TypeText(const QString& mimeType, const QString& fileName)
{
    // The server's type, unless it says no more than "bytes": then the type
    // the name's extension stands for.
    const QMimeDatabase db;
    QMimeType type = db.mimeTypeForName(mimeType.section(QLatin1Char(';'), 0, 0).trimmed());
    if (!type.isValid() || type.isDefault())
        type = db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return mimeType.isEmpty() ? QStringLiteral("未知") : mimeType;
    const QString comment = type.comment();
    return comment.isEmpty() || comment == type.name() ? type.name()
                                                       : QStringLiteral("%1 (%2)").arg(comment, type.name());
}

QString DownloadPrompt::SizeText(qint64 announced, qint64 received, bool complete)
{
    if (announced > 0)
        return DownloadSizeText(announced);
    if (complete && received >= 0)
        return DownloadSizeText(received);
    return DownloadSizeText(-1);
}

void DownloadPrompt::ShowSize(qint64 announced, qint64 received, bool complete)
{
    if (auto* size = findChild<QLabel*>(QStringLiteral("fileSize")))
        size->setText(SizeText(announced, received, complete));
}

DownloadPrompt::DownloadPrompt(const DownloadOffer& offer, QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("DownloadPrompt"));
    setWindowTitle(QStringLiteral("文件下载"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("您想打开或保存此文件吗？"), this));
    auto* grid = new QGridLayout;
    const struct {
        const char* caption;
        QString value;
        const char* name;
    } rows[] = {
        {"名称：", offer.fileName, "fileName"},
        {"类型：", TypeText(offer.mimeType, offer.fileName), "fileType"},
        {"大小：", SizeText(offer.totalBytes, 0, false), "fileSize"},
        {"来源：", sourceHost(offer.url), "fileSource"},
    };
    int row = 0;
    for (const auto& r : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(r.caption), this), row, 0, Qt::AlignTop);
        QLabel* value = elidedLabel(r.value, this);
        value->setObjectName(QLatin1String(r.name));
        grid->addWidget(value, row, 1);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* open = new QPushButton(QStringLiteral("打开(&O)"), this);
    open->setObjectName(QStringLiteral("open"));
    auto* save = new QPushButton(QStringLiteral("保存(&S)"), this);
    save->setObjectName(QStringLiteral("save"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    for (QPushButton* b : {open, save, cancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    save->setDefault(true);
    layout->addLayout(buttons);
    auto* warning = new QLabel(QStringLiteral("来自 Internet 的文件可能有用，但某些文件可能危害您的计算机。"
                                              "如果您不信任其来源，请不要打开或保存该文件。"),
                               this);
    warning->setWordWrap(true);
    layout->addWidget(warning);
    connect(open, &QPushButton::clicked, this, [this] { done(Open); });
    connect(save, &QPushButton::clicked, this, [this] { done(Save); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(Cancel); });
    setMinimumWidth(420);
    save->setFocus();
}

// ---- The question -----------------------------------------------------------

DownloadAsk::DownloadAsk(QWebEngineDownloadRequest* request, const DownloadOffer& offer, const QString& part,
                         QWidget* owner, const QString& key)
    : QObject(Downloads::instance()), m_request(request), m_offer(offer), m_part(part), m_owner(owner), m_key(key)
{
    m_soFar.startedMs = QDateTime::currentMSecsSinceEpoch();
    Downloads::instance()->track(TemporaryFilesOf(m_part));
    connect(Downloads::instance(), &Downloads::Cancelling, this, &DownloadAsk::Drop);
    m_soFar.total = offer.totalBytes;
    // What arrives while the user is asked counts: the engine sets the
    // count back to nothing if the download fails meanwhile. The engine
    // learns the length only once the download is under way, after it
    // asked: the prompt shows it from then on.
    connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, this, &DownloadAsk::noteProgress);
    connect(request, &QWebEngineDownloadRequest::totalBytesChanged, this, &DownloadAsk::noteProgress);
    connect(request, &QWebEngineDownloadRequest::stateChanged, this, &DownloadAsk::noteProgress);
}

void DownloadAsk::noteProgress()
{
    Downloads::instance()->learnIdentities();
    if (!m_request)
        return;
    if (m_request->receivedBytes() > 0)
        m_soFar.received = m_request->receivedBytes();
    if (m_request->totalBytes() > 0)
        m_soFar.total = m_request->totalBytes();
    if (m_prompt)
        m_prompt->ShowSize(m_soFar.total, m_soFar.received,
                           m_request->state() == QWebEngineDownloadRequest::DownloadCompleted);
}

void DownloadAsk::Ask()
{
    if (m_over)
        return;
    if (!m_request) {
        Drop();
        return;
    }
    m_prompt = new DownloadPrompt(m_offer, m_owner.data());
    m_prompt->setAttribute(Qt::WA_DeleteOnClose);
    m_prompt->setWindowModality(Qt::ApplicationModal);
    connect(m_prompt, &QDialog::finished, this, &DownloadAsk::answered);
    noteProgress();
    m_prompt->show();
}

void DownloadAsk::answered(int choice)
{
    if (m_over)
        return;
    if (!m_request) {
        Drop();
        return;
    }
    QString target;
    DownloadWindow::Mode mode = DownloadWindow::Mode::Save;
    bool replace = false;
    const QString folder = shell::DownloadFolder();
    if (choice == DownloadPrompt::Save) {
        if (!services().chooseSavePath) {
            logLine(QStringLiteral("Download\tno save dialog\t") + logAddress(m_offer.url));
            Drop();
            return;
        }
        // The browser may close, or the engine drop the download, while the
        // dialog is open (this question may be gone with it).
        const QPointer<DownloadAsk> self(this);
        target = services().chooseSavePath(m_owner, QDir(folder).filePath(FreeDownloadName(folder, m_offer.fileName)));
        if (!self || m_over)
            return;
        if (target.isEmpty() || !m_request) {
            Drop();
            return;
        }
        // The dialog asked before the user took a file that exists.
        replace = QFileInfo::exists(target);
    } else if (choice == DownloadPrompt::Open) {
        if (DesktopWouldRun(m_offer.fileName, m_offer.mimeType)) {
            target = QDir(folder).filePath(FreeDownloadName(folder, m_offer.fileName));
            mode = DownloadWindow::Mode::SaveAndShowFolder;
        } else {
            const QString temp = shell::ProgramTempFolder();
            const QString own = temp.isEmpty() ? QString()
                                               : QDir(temp).filePath(QStringLiteral("download-") + RandomHex(6));
            if (own.isEmpty() || !QDir().mkpath(own)) {
                logLine(QStringLiteral("Download\tno private folder to open from\t") + logAddress(m_offer.url));
                Drop();
                QMessageBox::warning(m_owner, QStringLiteral("文件下载"),
                                     QStringLiteral("无法打开此文件：没有可用的临时文件夹。请选择“保存”。"));
                return;
            }
            target = QDir(own).filePath(m_offer.fileName);
            mode = DownloadWindow::Mode::Open;
        }
    } else {
        Drop();
        return;
    }
    m_over = true;
    auto* window = new DownloadWindow(m_request, target, mode, replace, m_soFar);
    askedDownloads().insert(m_key, {nullptr, window});
    window->show();
    if (m_interrupted)
        window->failInterrupted();
    deleteLater();
}

void DownloadAsk::FailInterrupted() { m_interrupted = true; }

void DownloadAsk::Drop()
{
    if (m_over)
        return;
    m_over = true;
    if (m_prompt)
        m_prompt->close();
    if (m_request)
        m_request->cancel();
    Downloads::instance()->removeTemporaries(m_part);
    deleteLater();
}

// ---- The progress window ---------------------------------------------------

QString DownloadWindow::PartNameFor(const QString& target)
{
    const QFileInfo t(target);
    // The target's name (its start, when long) keeps it recognisable; the
    // random part keeps it from meeting any file that exists.
    return t.dir().filePath(t.fileName().left(40) + QLatin1Char('.') + RandomHex(6) + QStringLiteral(".part"));
}

DownloadWindow::DownloadWindow(QWebEngineDownloadRequest* request, const QString& target, Mode mode,
                               bool replaceConfirmed, DownloadSoFar soFar)
    : QWidget(nullptr, Qt::Dialog), m_request(request), m_target(target),
      m_part(QDir(request->downloadDirectory()).filePath(request->downloadFileName())), m_mode(mode),
      m_replaceConfirmed(replaceConfirmed), m_url(request->url()),
      m_started(soFar.startedMs > 0 ? soFar.startedMs : QDateTime::currentMSecsSinceEpoch()),
      m_received(soFar.received), m_total(soFar.total)
{
    setObjectName(QStringLiteral("DownloadWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The browser ends when its main window closes, whatever download
    // windows are still open (a download under way is asked about first).
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    m_name = elidedLabel(QFileInfo(target).fileName(), this);
    m_name->setObjectName(QStringLiteral("name"));
    layout->addWidget(m_name);
    m_from = elidedLabel(QStringLiteral("来源：") + sourceHost(m_url), this);
    layout->addWidget(m_from);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    layout->addWidget(m_bar);
    auto* grid = new QGridLayout;
    m_bytes = new QLabel(this);
    m_bytes->setObjectName(QStringLiteral("bytes"));
    m_speed = new QLabel(this);
    m_speed->setObjectName(QStringLiteral("speed"));
    m_left = new QLabel(this);
    m_left->setObjectName(QStringLiteral("timeLeft"));
    grid->addWidget(new QLabel(QStringLiteral("已下载："), this), 0, 0);
    grid->addWidget(m_bytes, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("传输速度："), this), 1, 0);
    grid->addWidget(m_speed, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("剩余时间："), this), 2, 0);
    grid->addWidget(m_left, 2, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    m_status = elidedLabel(QString(), this);
    m_status->setObjectName(QStringLiteral("status"));
    layout->addWidget(m_status);
    m_closeWhenDone = new QCheckBox(QStringLiteral("下载完成后关闭此对话框(&C)"), this);
    m_closeWhenDone->setObjectName(QStringLiteral("closeWhenDone"));
    layout->addWidget(m_closeWhenDone);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_open = new QPushButton(QStringLiteral("打开(&O)"), this);
    m_open->setObjectName(QStringLiteral("open"));
    m_openFolder = new QPushButton(QStringLiteral("打开文件夹(&F)"), this);
    m_openFolder->setObjectName(QStringLiteral("openFolder"));
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    for (QPushButton* b : {m_open, m_openFolder, m_cancel})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    m_open->setEnabled(false);
    m_openFolder->setEnabled(false);
    setMinimumWidth(440);
    connect(m_open, &QPushButton::clicked, this, &DownloadWindow::openFile);
    connect(m_openFolder, &QPushButton::clicked, this, &DownloadWindow::openFolder);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_outcome == Outcome::Running)
            cancelDownload();
        else
            close();
    });

    m_timer = new QTimer(this);
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &DownloadWindow::refresh);
    m_timer->start();
    connect(request, &QWebEngineDownloadRequest::stateChanged, this, &DownloadWindow::onStateChanged);
    connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, this, &DownloadWindow::noteProgress);
    connect(request, &QWebEngineDownloadRequest::isFinishedChanged, this, &DownloadWindow::onStateChanged);
    connect(request, &QObject::destroyed, this, [this] {
        // A file being copied is already complete.
        if (m_outcome == Outcome::Running && !m_copy)
            finishFailed(Outcome::Failed, QStringLiteral("下载被中止"), QStringLiteral("the engine dropped it"));
    });
    Downloads::instance()->add(this);
    Downloads::instance()->track(TemporaryFilesOf(m_part));
    refresh();
    onStateChanged();
}

DownloadWindow::~DownloadWindow()
{
    // The copy stops and removes what it wrote; the downloads hear of its
    // end, not this window.
    if (m_copy)
        m_copy->stop = true;
    if (m_outcome == Outcome::Running) {
        if (m_request)
            m_request->cancel();
        removePart();
    }
}

QString DownloadWindow::statusText() const { return m_status->text(); }

void DownloadWindow::noteProgress()
{
    // The engine sets a download's count back to nothing when it fails or
    // is cancelled: the window keeps the last count it saw.
    if (m_outcome != Outcome::Running || !m_request)
        return;
    Downloads::instance()->learnIdentities();
    if (m_request->receivedBytes() > 0)
        m_received = m_request->receivedBytes();
    if (m_request->totalBytes() > 0)
        m_total = m_request->totalBytes();
    m_rate.Note(steadyMs(), m_received);
}

void DownloadWindow::showProgress()
{
    const int percent = m_total > 0 ? int(qMin<qint64>(m_received * 100 / m_total, 100)) : -1;
    if (percent >= 0) {
        m_bar->setRange(0, 100);
        m_bar->setValue(percent);
        m_bytes->setText(QStringLiteral("%1 / %2 (%3%)")
                             .arg(DownloadSizeText(m_received), DownloadSizeText(m_total))
                             .arg(percent));
    } else {
        m_bar->setRange(0, 0);
        m_bytes->setText(QStringLiteral("%1 / 未知").arg(DownloadSizeText(m_received)));
    }
}

void DownloadWindow::refresh()
{
    if (m_outcome == Outcome::Running && m_copy) {
        Downloads::instance()->learnIdentities();
        m_status->setText(QStringLiteral("正在复制到目标文件夹…（%1 / %2）")
                              .arg(DownloadSizeText(m_copy->copied), DownloadSizeText(m_copy->size)));
        return;
    }
    if (m_outcome != Outcome::Running || !m_request)
        return;
    noteProgress();
    showProgress();
    const QString name = QFileInfo(m_target).fileName();
    if (m_total > 0)
        setWindowTitle(QStringLiteral("已完成 %1% - %2").arg(m_bar->value()).arg(name));
    else
        setWindowTitle(QStringLiteral("正在下载 - %1").arg(name));
    const DownloadRate::Texts rate = m_rate.At(steadyMs(), m_total);
    m_speed->setText(rate.speed);
    m_left->setText(rate.timeLeft);
    m_status->setText(QStringLiteral("下载到：") + QDir::toNativeSeparators(m_target));
}

void DownloadWindow::onStateChanged()
{
    // A file being copied to its target is complete already (the engine
    // reports the end twice: its state and its being finished).
    if (m_outcome != Outcome::Running || !m_request || m_copy)
        return;
    switch (m_request->state()) {
    case QWebEngineDownloadRequest::DownloadCompleted:
        finishCompleted();
        break;
    case QWebEngineDownloadRequest::DownloadCancelled:
        finishFailed(Outcome::Cancelled, QStringLiteral("下载已取消，没有保存任何文件。"), QStringLiteral("cancelled"));
        break;
    case QWebEngineDownloadRequest::DownloadInterrupted:
        finishFailed(Outcome::Failed,
                     QStringLiteral("下载失败：%1。没有保存任何文件。")
                         .arg(DownloadFailureText(int(m_request->interruptReason()))),
                     m_request->interruptReasonString());
        break;
    default:
        refresh();
        break;
    }
}

void DownloadWindow::finishCompleted()
{
    const qint64 received = m_request->receivedBytes();
    const qint64 total = m_request->totalBytes();
    const QFileInfo part(m_part);
    if (!part.exists()) {
        finishFailed(Outcome::Failed, QStringLiteral("下载失败：找不到下载的文件。"), QStringLiteral("no file"));
        return;
    }
    if (!DownloadHoldsEveryByte(received, total, part.size())) {
        finishFailed(Outcome::Failed,
                     QStringLiteral("下载失败：文件不完整（收到 %1，应为 %2）。没有保存任何文件。")
                         .arg(DownloadSizeText(part.size()), DownloadSizeText(total)),
                     QStringLiteral("incomplete: %1 of %2 bytes on disk").arg(part.size()).arg(total));
        return;
    }
    // Never a program: whatever the file holds, it is not made executable.
    QFile::setPermissions(m_part, QFile::permissions(m_part)
                                      & ~(QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther));
    QString why;
    QString note;
    // One rename: a file the user chose to replace stays whole until the
    // new one is there.
    bool moved = renameInto(m_part, m_target, m_replaceConfirmed, &why);
    if (!moved && errno == EXDEV) {
        startCopy();
        return;
    }
    if (!moved && !m_replaceConfirmed && errno == EEXIST) {
        // A file of that name appeared meanwhile: it stays, and this one
        // takes the next free name.
        const QFileInfo t(m_target);
        m_target = t.dir().filePath(FreeDownloadName(t.absolutePath(), t.fileName()));
        moved = renameInto(m_part, m_target, false, &why);
        note = QStringLiteral("（已有同名文件，另存为 %1）").arg(QFileInfo(m_target).fileName());
    }
    if (!moved) {
        finishFailed(Outcome::Failed, QStringLiteral("无法保存文件：%1。").arg(why),
                     QStringLiteral("cannot rename to the target: ") + why);
        return;
    }
    completed(note);
}

void DownloadWindow::completed(const QString& note)
{
    const qint64 received = m_request ? m_request->receivedBytes() : QFileInfo(m_target).size();
    // The part has its final name; the engine's own name went when the
    // engine renamed the file to the part's.
    Downloads::instance()->untrack(TemporaryFilesOf(m_part));
    m_outcome = Outcome::Completed;
    m_timer->stop();
    m_bar->setRange(0, 100);
    m_bar->setValue(100);
    m_bytes->setText(DownloadSizeText(received));
    const double seconds = double(QDateTime::currentMSecsSinceEpoch() - m_started) / 1000.0;
    m_speed->setText(seconds > 0 ? DownloadSpeedText(double(received) / seconds) : QString());
    m_left->setText(QStringLiteral("0 秒"));
    setWindowTitle(QStringLiteral("下载完毕 - %1").arg(QFileInfo(m_target).fileName()));
    m_cancel->setText(QStringLiteral("关闭"));
    m_open->setEnabled(m_mode != Mode::SaveAndShowFolder);
    m_openFolder->setEnabled(true);
    switch (m_mode) {
    case Mode::Save:
        m_status->setText(QStringLiteral("下载完毕：") + QDir::toNativeSeparators(m_target) + note);
        break;
    case Mode::Open:
        m_status->setText(QStringLiteral("下载完毕，已用相应的程序打开。"));
        openFile();
        break;
    case Mode::SaveAndShowFolder:
        m_status->setText(QStringLiteral("此类文件可能是程序，不会直接打开。文件已保存到：")
                          + QDir::toNativeSeparators(m_target) + note);
        openFolder();
        break;
    }
    Downloads::instance()->changed();
    if (m_closeWhenDone->isChecked())
        close();
}

bool DownloadWindow::renameInto(const QString& from, const QString& target, bool replace, QString* why)
{
    if (!replace)
        return shell::RenameNoReplace(from, target, why);
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    const int err = errno;
    *why = qt_error_string(err);
    errno = err;
    return false;
}

void DownloadWindow::startCopy()
{
    // The file arrived in the download folder and goes to another file
    // system: a copy beside the target first (named in the record while it
    // exists), made off the event loop so that the browser stays alive and
    // the copy can be cancelled, then put in place by one rename.
    auto copy = std::make_shared<DownloadCopy>();
    copy->from = m_part;
    copy->to = PartNameFor(m_target);
    copy->size = QFileInfo(m_part).size();
    copy->window = this;
    m_copy = copy;
    m_bar->setRange(0, 100);
    m_bar->setValue(100);
    m_left->setText(QString());
    refresh();
    Downloads::instance()->startCopy(copy);
}

void DownloadWindow::copyFinished()
{
    const std::shared_ptr<DownloadCopy> copy = std::move(m_copy);
    if (!copy->ok) {
        finishFailed(Outcome::Failed, QStringLiteral("无法保存文件：%1。").arg(copy->why),
                     QStringLiteral("cannot copy to the target's file system: ") + copy->why);
        return;
    }
    QString why;
    QString note;
    bool moved = renameInto(copy->to, m_target, m_replaceConfirmed, &why);
    if (!moved && !m_replaceConfirmed && errno == EEXIST) {
        const QFileInfo t(m_target);
        m_target = t.dir().filePath(FreeDownloadName(t.absolutePath(), t.fileName()));
        moved = renameInto(copy->to, m_target, false, &why);
        note = QStringLiteral("（已有同名文件，另存为 %1）").arg(QFileInfo(m_target).fileName());
    }
    if (!moved) {
        QFile::remove(copy->to);
        finishFailed(Outcome::Failed, QStringLiteral("无法保存文件：%1。").arg(why),
                     QStringLiteral("cannot rename the copy to the target: ") + why);
        return;
    }
    QFile::remove(m_part);
    completed(note);
}

void DownloadWindow::finishFailed(Outcome outcome, const QString& reason, const QString& logReason)
{
    noteProgress();
    m_outcome = outcome;
    m_timer->stop();
    // A copy under way stops and removes what it wrote.
    if (m_copy) {
        m_copy->stop = true;
        m_copy.reset();
    }
    removePart();
    logLine(QStringLiteral("Download\t%1\t%2\t%3")
                .arg(outcome == Outcome::Cancelled ? QStringLiteral("cancelled") : QStringLiteral("failed"),
                     logReason, logAddress(m_url)));
    m_status->setText(reason);
    setWindowTitle((outcome == Outcome::Cancelled ? QStringLiteral("下载已取消 - ") : QStringLiteral("下载失败 - "))
                   + QFileInfo(m_target).fileName());
    // How far it came stays beside the reason; a bar of unknown length
    // stands still.
    showProgress();
    if (m_total <= 0)
        m_bar->setRange(0, 100);
    m_left->setText(QString());
    m_speed->setText(QString());
    m_cancel->setText(QStringLiteral("关闭"));
    m_open->setEnabled(false);
    m_openFolder->setEnabled(false);
    Downloads::instance()->changed();
}

void DownloadWindow::removePart()
{
    // Exactly the names this download writes under: the part, and the
    // engine's own name for it while the file arrives. A name is never a
    // pattern: "[" or "*" in a file name are characters like any other.
    Downloads::instance()->removeTemporaries(m_part);
    // The private folder of a file to open goes with it.
    if (m_mode == Mode::Open) {
        const QString dir = QFileInfo(m_target).absolutePath();
        QTimer::singleShot(2100, qApp, [dir] { QDir().rmdir(dir); });
    }
}

void DownloadWindow::cancelDownload()
{
    if (m_outcome != Outcome::Running)
        return;
    if (m_request)
        m_request->cancel();
    // The engine reports the cancel at once; a request already gone is
    // cancelled here.
    if (m_outcome == Outcome::Running)
        finishFailed(Outcome::Cancelled, QStringLiteral("下载已取消，没有保存任何文件。"), QStringLiteral("cancelled"));
}

void DownloadWindow::failInterrupted()
{
    if (m_outcome != Outcome::Running)
        return;
    finishFailed(Outcome::Failed,
                 QStringLiteral("下载失败：%1。没有保存任何文件。").arg(DownloadFailureText(20)),
                 QStringLiteral("interrupted, the engine would start it again"));
}

void DownloadWindow::openFile()
{
    if (m_outcome != Outcome::Completed || m_mode == Mode::SaveAndShowFolder)
        return;
    // A file the desktop would run is never opened from here; the file has
    // no execute permission, so the shell opens it in an application.
    if (DesktopWouldRun(QFileInfo(m_target).fileName(), QString())) {
        openFolder();
        return;
    }
    if (!shell::ShellExecute(QStringLiteral("open"), m_target))
        logLine(QStringLiteral("Download\tcannot open\t") + m_target);
}

void DownloadWindow::openFolder()
{
    if (!shell::ShellExecute(QStringLiteral("open"), QFileInfo(m_target).absolutePath()))
        logLine(QStringLiteral("Download\tcannot open the folder\t") + QFileInfo(m_target).absolutePath());
}

void DownloadWindow::closeEvent(QCloseEvent* event)
{
    // Closing the window of a download under way cancels it.
    cancelDownload();
    event->accept();
}

void DownloadWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_cancel->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- The downloads under way ----------------------------------------------

namespace {
QPointer<Downloads>& theDownloads()
{
    static QPointer<Downloads> d;
    return d;
}
} // namespace

Downloads* Downloads::existing() { return theDownloads(); }

Downloads* Downloads::instance()
{
    QPointer<Downloads>& d = theDownloads();
    if (!d) {
        d = new Downloads;
        d->setParent(qApp);
        connect(qApp, &QCoreApplication::aboutToQuit, d, &Downloads::CancelAll);
    }
    return d;
}

int Downloads::Running() const
{
    int n = 0;
    for (const QPointer<DownloadWindow>& w : m_windows)
        if (w && w->outcome() == DownloadWindow::Outcome::Running)
            ++n;
    return n;
}

QString Downloads::RunningText(int count)
{
    return count > 0 ? QStringLiteral("正在下载 %1 个文件").arg(count) : QString();
}

Downloads::~Downloads() = default;

void Downloads::CancelAll()
{
    // The downloads still waiting for the user's answer go with their
    // questions.
    emit Cancelling();
    for (const QPointer<DownloadWindow>& w : QList(m_windows))
        if (w)
            w->cancelDownload();
    // A copy stops within a piece; a disk that does not answer is not
    // waited for long.
    QDeadlineTimer deadline(5000);
    for (const std::shared_ptr<DownloadCopy>& copy : QList(m_copies)) {
        copy->stop = true;
        if (!copy->thread->wait(deadline))
            logLine(QStringLiteral("Download\tthe copy did not stop in time\t") + copy->to);
    }
    // Whatever the downloads wrote goes now: the close does not wait for
    // the removals that would follow a moment later.
    const QStringList left = RemoveDownloadFiles(trackedFiles());
    for (const QString& path : left)
        logLine(QStringLiteral("Download\tcannot remove the temporary file\t") + path);
    // A page save's folder goes with its save.
    m_tracked.removeIf([&](const Tracked& t) {
        return t.entry.kind == RecordEntry::Kind::File && !left.contains(t.given);
    });
    writeRecord();
}

void Downloads::removeTemporaries(const QString& part)
{
    const QStringList files = TemporaryFilesOf(part);
    RemoveDownloadFiles(files);
    QTimer::singleShot(2000, Downloads::instance(), [files] {
        const QStringList left = RemoveDownloadFiles(files);
        for (const QString& path : left)
            logLine(QStringLiteral("Download\tcannot remove the temporary file\t") + path);
        QStringList gone = files;
        for (const QString& path : left)
            gone.removeAll(path);
        Downloads::instance()->untrack(gone);
    });
}

void Downloads::startCopy(const std::shared_ptr<DownloadCopy>& copy)
{
    track({copy->to});
    m_copies.append(copy);
    copy->thread = QThread::create([copy] { runCopy(*copy); });
    // Heard on the event loop once the thread has ended.
    connect(copy->thread, &QThread::finished, this, [this, copy] { copyEnded(copy); });
    copy->thread->start();
}

void Downloads::copyEnded(const std::shared_ptr<DownloadCopy>& copy)
{
    if (!m_copies.removeOne(copy))
        return;
    copy->thread->wait();
    copy->thread->deleteLater();
    if (copy->window && copy->window->m_copy == copy)
        copy->window->copyFinished();
    else if (copy->ok && !QFile::remove(copy->to))
        // The download was cancelled as the copy ended.
        logLine(QStringLiteral("Download\tcannot remove the temporary file\t") + copy->to);
    if (!QFileInfo(copy->to).exists())
        untrack({copy->to});
}

QStringList Downloads::trackedFiles() const
{
    QStringList files;
    for (const Tracked& t : m_tracked)
        if (t.entry.kind == RecordEntry::Kind::File)
            files.append(t.given);
    return files;
}

void Downloads::track(const QStringList& files, RecordEntry::Kind kind)
{
    for (const QString& path : files) {
        const bool known = std::any_of(m_tracked.cbegin(), m_tracked.cend(), [&](const Tracked& t) { return t.given == path; });
        if (!known)
            m_tracked.append({path, RecordEntryFor(path, kind)});
    }
    writeRecord();
}

void Downloads::untrack(const QStringList& files)
{
    if (m_tracked.removeIf([&](const Tracked& t) { return files.contains(t.given); }) > 0)
        writeRecord();
}

void Downloads::TrackSaveFolder(const QString& folder) { track({folder}, RecordEntry::Kind::SaveFolder); }

void Downloads::UntrackSaveFolder(const QString& folder) { untrack({folder}); }

void Downloads::learnIdentities()
{
    bool learnt = false;
    for (Tracked& t : m_tracked)
        learnt = LearnIdentity(&t.entry) || learnt;
    if (learnt)
        writeRecord();
}

void Downloads::writeRecord()
{
    const qint64 pid = QCoreApplication::applicationPid();
    if (m_tracked.isEmpty()) {
        if (m_recordFolder.isEmpty())
            return;
        const SaveResult removed = m_record.Remove();
        if (!removed.ok)
            logLine(QStringLiteral("Download\tcannot clear the record of downloads\t") + removed.reason);
        m_recordFolder.clear();
        return;
    }
    if (m_recordFolder.isEmpty() && services().recordFolder)
        m_recordFolder = services().recordFolder();
    const QString folder = m_recordFolder;
    if (folder.isEmpty())
        return;
    QList<RecordEntry> entries;
    for (const Tracked& t : std::as_const(m_tracked))
        entries.append(t.entry);
    // The record is this browser's own file, locked while it lives: a start
    // beside it leaves the record alone. A link under its name is replaced,
    // never written through.
    const SaveResult written = m_record.Write(recordPath(folder, pid), FormatDownloadRecord(entries));
    if (!written.ok && !m_recordFailed)
        logLine(QStringLiteral("Download\tcannot write the record of downloads\t") + written.reason);
    m_recordFailed = !written.ok;
}

int Downloads::RemoveLeftBehind(const QString& recordFolder)
{
    if (recordFolder.isEmpty())
        return 0;
    static const QRegularExpression recordName(QStringLiteral("^downloads-([0-9]{1,10})\\.list$"));
    int removed = 0;
    const QStringList names = QDir(recordFolder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        const QRegularExpressionMatch m = recordName.match(name);
        if (!m.hasMatch())
            continue;
        const qint64 pid = m.captured(1).toLongLong();
        // The browser that keeps the record may still run: its lock says so.
        // This process has locked no record yet: one under its number is a
        // dead run's whose number came round again.
        const QString lockPath = recordLockPath(recordFolder, pid);
        const QString path = QDir(recordFolder).filePath(name);
        // Read whole, within a sane size: every name it holds is handled
        // before it goes.
        const runfile::Found record = runfile::Look(path, true);
        if (record.alive || LiveLock::IsHeld(lockPath))
            continue;
        if (record.kind == runfile::Kind::TooLarge || record.kind == runfile::Kind::NotPlain) {
            QString why;
            const QString aside = runfile::SetAside(path, &why);
            logLine(QStringLiteral("Download\tthe record of downloads ")
                    + (record.kind == runfile::Kind::TooLarge ? QStringLiteral("is %1 bytes, more than a record can be; ").arg(record.size)
                                                              : QStringLiteral("is not a plain file; "))
                    + (aside.isEmpty() ? QStringLiteral("not read, and it cannot be set aside: ") + why
                                       : QStringLiteral("not read, set aside as ") + aside)
                    + QLatin1Char('\t') + path);
            continue;
        }
        if (record.kind != runfile::Kind::Plain) {
            logLine(QStringLiteral("Download\tcannot read the record of downloads\t") + path + QLatin1Char('\t')
                    + record.error);
            continue;
        }
        const ParsedRecord parsed = ParseDownloadRecord(record.bytes);
        // A line a name for the first few, then one that counts the rest.
        constexpr int kNamedLines = 20;
        int skipped = 0;
        auto skip = [&](const QString& file, const QString& why) {
            if (++skipped <= kNamedLines)
                logLine(QStringLiteral("Download\tleft a file an earlier run named\t") + file + QLatin1Char('\t') + why);
        };
        for (const QString& file : parsed.unproven)
            skip(file, QStringLiteral("an older record: nothing shows it is still the file that run made"));
        int removedHere = 0;
        for (const RecordEntry& entry : parsed.entries) {
            QString why;
            switch (RemoveLeftBehindEntry(entry, &why)) {
            case LeftBehind::Removed:
                if (++removedHere <= kNamedLines)
                    logLine(QStringLiteral("Download\tremoved what an earlier run left\t") + entry.path);
                break;
            case LeftBehind::Gone:
                break;
            case LeftBehind::NotOurs:
            case LeftBehind::Unproven:
                skip(entry.path, why);
                break;
            case LeftBehind::Failed:
                skip(entry.path, QStringLiteral("cannot remove it: ") + why);
                break;
            }
        }
        removed += removedHere;
        if (removedHere > kNamedLines)
            logLine(QStringLiteral("Download\tremoved %1 more files an earlier run left\t").arg(removedHere - kNamedLines)
                    + path);
        if (skipped > kNamedLines)
            logLine(QStringLiteral("Download\tleft %1 more files an earlier run named\t").arg(skipped - kNamedLines) + path);
        if (parsed.unreadable > 0)
            logLine(QStringLiteral("Download\tskipped %1 lines of the record of downloads that name nothing of ours\t")
                        .arg(parsed.unreadable)
                    + path);
        if (!QFile::remove(path))
            logLine(QStringLiteral("Download\tcannot clear the record of downloads\t") + path);
        LiveLock::RemoveIfDead(lockPath);
    }
    return removed;
}

QList<DownloadWindow*> Downloads::Windows() const
{
    QList<DownloadWindow*> out;
    for (const QPointer<DownloadWindow>& w : m_windows)
        if (w)
            out.append(w);
    return out;
}

void Downloads::add(DownloadWindow* w)
{
    m_windows.removeAll(nullptr);
    m_windows.append(w);
    connect(w, &QObject::destroyed, this, [this] { changed(); });
    changed();
}

void Downloads::changed()
{
    const int n = Running();
    if (n == m_reported)
        return;
    m_reported = n;
    emit RunningChanged(n);
}

} // namespace webctl
