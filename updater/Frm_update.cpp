/*
 * Carries out an update from a small window, each step starting the next from a callback, signal
 * or timer so that the window stays responsive. Form_Load leads through OnVersion and OnFileList
 * to the downloads, which DownFile, DL_DLComplete and Timer1_Timer take in turn through m_files;
 * then come the wait for the browser and Install. m_current is the place in the list and
 * m_remaining what is left of it. The staging folder may be touched only while m_lock is held, so
 * failures after that point go through Fail and earlier ones do not.
 */
#include "updater/Frm_update.h"

#include "updater/bkDLControl.h"
#include "app/cINIFile.h"
#include "platform/codepage.h"
#include "platform/failurereason.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

namespace updater {

Frm_update::Frm_update(const QString& appPath, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_appPath(appPath)
{
    // The window is deleted once it has closed, so it has to be created with new and not be used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("澜钧浏览器 更新程序"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("system-software-update"),
                                   style()->standardIcon(QStyle::SP_BrowserReload)));
    // Sizes are twips divided by 15: 4590 by 1275 makes a window of 306 by 85 pixels.
    setFixedSize(Tw(4590), Tw(1275));

    DL = new bkDLControl(this);
    DL->setGeometry(Tw(360), Tw(360), Tw(3735), Tw(225));
    Label1 = new QLabel(this);
    Label1->setGeometry(Tw(360), Tw(820), Tw(3855), Tw(360));
    LabelReason = new QLabel(this);
    // It starts without height right under Label1: top 54 and height 24 put that label's bottom at
    // 77, so this one begins at 78.
    LabelReason->setGeometry(Label1->x(), Label1->geometry().bottom() + 1, Label1->width(), 0);
    LabelReason->setTextFormat(Qt::PlainText);
    LabelReason->setWordWrap(true);
    LabelReason->hide();

    // This timer would repeat; Timer1_Timer stops it first, so each start leads to one file.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1);
    connect(Timer1, &QTimer::timeout, this, &Frm_update::Timer1_Timer);
    m_waitTimer = new QTimer(this);
    m_waitTimer->setSingleShot(true);
    connect(m_waitTimer, &QTimer::timeout, this, &Frm_update::AskWhetherBrowserRuns);

    connect(DL, &bkDLControl::DLBeginDownload, this, [this] {
        ShowStatus(QStringLiteral("准备开始下载文件 ") + TrimBlanks(m_files.value(m_current).localPath));
    });
    connect(DL, &bkDLControl::DLConnected, this,
            [this] { ShowStatus(QStringLiteral("正在连接服务器... ")); });
    connect(DL, &bkDLControl::DLProgress, this, [this](float fraction, qint64, qint64 expected) {
        ShowStatus(StatusProgress(DisplayName(m_files.value(m_current).localPath), fraction, expected));
    });
    // The text is kept because the control sends DLComplete(0) right after DLError, and
    // DL_DLComplete builds the failure line from it.
    connect(DL, &bkDLControl::DLError, this, [this](int code, const QString& text) {
        m_downloadError = text;
        ShowStatus(QStringLiteral("错误 - ") + DownloadErrorText(code) + QStringLiteral(": ") + text);
        LogError(m_appPath, QStringLiteral("update: ") + DL->FileURL() + QStringLiteral(": error ")
                                + QString::number(code) + QStringLiteral(": ") + text);
    });
    connect(DL, &bkDLControl::DLComplete, this, &Frm_update::DL_DLComplete);

    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void Frm_update::ShowStatus(const QString& text) { Label1->setText(text); }

void Frm_update::Form_Load()
{
    Timer1->stop();
    m_closeWithoutAsking = 0;
    cINIFile ini;
    ini.IniFile = IniPath(m_appPath);
    m_installed = ini.ReadKey(QStringLiteral("General"), QStringLiteral("ver"), QString());
    net::FetchText(QUrl(UpdateServerBase() + QStringLiteral("/ver.txt")), kFetchLimit, this,
                   [this](const net::FetchResult& result) { OnVersion(result); }, TransferTimeoutMs);
}

// An answer with an error ends in a visible failure, while a version that needs no download just
// closes the window, which starts the browser.
void Frm_update::OnVersion(const net::FetchResult& result)
{
    if (!result.error.isEmpty()) {
        ReadFailed(QStringLiteral("ver.txt"), result.error);
        return;
    }
    m_serverVersion = FetchUrlText(result);
    if (!ShouldDownload(m_installed, m_serverVersion)) {
        CloseItself();
        return;
    }
    // The list is read whole (up to a limit) so that a long list is refused
    // rather than cut inside an address.
    net::FetchText(QUrl(UpdateServerBase() + QStringLiteral("/FileList.txt")), kFetchLimit, this,
                   [this](const net::FetchResult& result) { OnFileList(result); }, TransferTimeoutMs);
}

void Frm_update::OnFileList(const net::FetchResult& result)
{
    // A list that did not arrive whole could pass for a shorter release.
    if (!result.error.isEmpty()) {
        ReadFailed(QStringLiteral("FileList.txt"), result.error);
        return;
    }
    FileList list;
    if (!result.ok())
        list.error = QStringLiteral("no file list");
    else if (result.truncated)
        list.error = QStringLiteral("the file list is too long");
    else
        list = ParseFileList(TrimBlanks(codepage::fromAnsi(result.body)));
    // With an unusable list the window closes without a question and closeEvent starts the
    // browser.
    if (!list.ok()) {
        LogError(m_appPath, QStringLiteral("update: the file list cannot be used, nothing was downloaded: ")
                                + (list.error.isEmpty() ? result.error : list.error));
        CloseItself();
        return;
    }
    cINIFile ini;
    ini.IniFile = IniPath(m_appPath);
    m_installed = ini.ReadKey(QStringLiteral("General"), QStringLiteral("ver"), QString());
    m_files = list.items;
    m_current = 0;
    m_remaining = int(m_files.size());
    m_downloadedBytes = 0;
    ShowStatus(StatusStart(m_installed, m_serverVersion, m_remaining));

    // One update program at a time works in the program folder; the other
    // one's files are left alone.
    if (!m_lock.TryAcquire(m_appPath)) {
        // Both cases call ShowFailure and not Fail, since Fail would empty a staging folder that
        // another update may be filling.
        if (m_lock.InUse()) {
            LogError(m_appPath, QStringLiteral("update: another update is at work in ") + m_appPath);
            ShowFailure(QStringLiteral("另一个升级程序正在升级 ") + m_appPath);
        } else {
            LogError(m_appPath, QStringLiteral("update: the update lock cannot be used: ") + m_lock.Why());
            ShowFailure(QStringLiteral("升级用的锁文件不能使用：") + failure::UserReason(m_lock.Why()));
        }
        return;
    }

    // Start from an empty staging folder: nothing of an earlier attempt counts.
    QDir(StagingPath()).removeRecursively();
    if (!QDir().mkpath(StagingPath())) {
        LogError(m_appPath, QStringLiteral("update: cannot create the folder ") + StagingPath());
        Fail(QStringLiteral("无法创建文件夹 ") + StagingPath());
        return;
    }
    DownFile(m_files.at(0));
}

// Hands one file to the control and returns; DL_DLComplete gets the outcome. The control must be
// idle, as BeginDownload refuses while a read runs.
void Frm_update::DownFile(const FileItem& item)
{
    // An error text left from the previous file must not be shown for this one.
    m_downloadError.clear();
    QString folder = StagingPath();
    if (!item.folder.isEmpty()) {
        folder += item.folder;
        QDir().mkpath(folder);
    }
    DL->setFileURL(item.url);
    DL->setSaveFilePath(folder);
    // The release as a whole brings no more than its cap.
    DL->setMaxBytes(kReleaseMaxBytes - m_downloadedBytes);
    DL->setTransferTimeoutMs(TransferTimeoutMs);
    DL->setRefuseHtml(true);
    DL->BeginDownload();
}

// Runs after success and failure alike, a failed file being reported as 0 bytes. One failure ends
// the whole update.
void Frm_update::DL_DLComplete(qint64 bytes)
{
    if (bytes < 1) {
        Fail(DownloadFailureLine(RelativePath(m_files.value(m_current)),
                                 m_downloadError.isEmpty() ? DownloadErrorText(3) : m_downloadError));
        return;
    }
    m_downloadedBytes += bytes;
    // With three files this goes 2, 1, 0, and only 0 leads on to the browser wait.
    --m_remaining;
    if (m_remaining > 0) {
        // The control counts as busy until this handler has returned.
        Timer1->start();
        return;
    }
    WaitForBrowser();
}

void Frm_update::Timer1_Timer()
{
    Timer1->stop();
    // The index counts from 0 and the text from 1: after the first file m_current is 1 and the
    // user reads of file 2.
    ++m_current;
    const FileItem& item = m_files.at(m_current);
    ShowStatus(QStringLiteral("开始下载第 ") + QString::number(m_current + 1) + QStringLiteral(" 个文件 ")
               + DisplayName(item.localPath));
    DownFile(item);
}

// Files are replaced only once the browser has ended. Whether one still runs
// is asked on a thread of its own, since the question waits for each
// browser's answer: this window's thread never waits, and the next question
// follows BrowserPollMs after an answer.
void Frm_update::WaitForBrowser()
{
    ShowStatus(QStringLiteral("正在等待浏览器关闭..."));
    // A valid clock also marks that a wait is on; once it is invalidated, OnBrowserAnswer ignores
    // an answer still under way.
    m_waited.start();
    AskWhetherBrowserRuns();
}

void Frm_update::AskWhetherBrowserRuns()
{
    // Thread and handler share the flag, so it lives on if the window closes first. The probe is
    // copied into the thread for the same reason.
    auto running = std::make_shared<std::atomic<bool>>(true);
    QThread* question = QThread::create([probe = hooks().BrowserRunning, running] { *running = probe(); });
    // The answer comes back on this window's thread, and not at all once the
    // window is gone.
    connect(question, &QThread::finished, this, [this, running] { OnBrowserAnswer(*running); });
    // The thread has no parent and is deleted after it finishes, even if the window is gone.
    connect(question, &QThread::finished, question, &QObject::deleteLater);
    question->start();
}

void Frm_update::OnBrowserAnswer(bool running)
{
    if (!m_waited.isValid())
        return; // the wait was given up
    if (!running) {
        m_waited.invalidate();
        Install();
        return;
    }
    // The limit is tested only when an answer comes. With the default values, "still running" at
    // 29900 ms leads to one more question about 200 ms later, and the same answer then ends the
    // wait.
    if (m_waited.elapsed() >= BrowserWaitMs) {
        m_waited.invalidate();
        LogError(m_appPath, QStringLiteral("update: the browser did not close within ")
                                + QString::number(BrowserWaitMs) + QStringLiteral(" ms; nothing was replaced"));
        Fail(QStringLiteral("浏览器没有关闭，无法替换文件"));
        hooks().Inform(this, kUpdaterTitle,
                       QStringLiteral("浏览器没有关闭，无法替换文件。请关闭浏览器后重新升级。"));
        return;
    }
    m_waitTimer->start(BrowserPollMs);
}

void Frm_update::Install()
{
    QString error;
    if (!InstallStaged(m_appPath, m_files, m_serverVersion, &error)) {
        LogError(m_appPath, QStringLiteral("update: install failed: ") + error);
        Fail(QStringLiteral("安装失败：") + error);
        hooks().Inform(this, kUpdaterTitle, QStringLiteral("升级失败: ") + error);
        return;
    }
    ShowStatus(QStringLiteral("升级成功，程序将自动启动"));
    // Finished goes out first, because closing starts the browser and deletes the window.
    emit Finished(true);
    CloseItself();
}

void Frm_update::ShowFailure(const QString& reason)
{
    ShowStatus(QStringLiteral("升级失败"));
    LabelReason->setText(reason);
    LabelReason->setToolTip(reason);
    // The height of wrapped text depends on the label's width. A reason 40 pixels high reaches
    // from 78 to 117, so the window below grows to 118 + 16 = 134 pixels.
    LabelReason->resize(LabelReason->width(), LabelReason->heightForWidth(LabelReason->width()));
    LabelReason->show();
    // The window grows to hold the reason.
    setFixedHeight(std::max(Tw(1275), LabelReason->geometry().bottom() + 1 + Tw(240)));
    emit Finished(false);
}

void Frm_update::ReadFailed(const QString& file, const QString& reason)
{
    LogError(m_appPath, QStringLiteral("update: ") + file + QStringLiteral(" cannot be read, nothing was downloaded: ")
                            + reason);
    ShowFailure(DownloadFailureLine(file, reason));
}

// For failures while the lock is held. The folder is removed before the release, so that an update
// taking the lock next does not lose its own files.
void Frm_update::Fail(const QString& reason)
{
    QDir(StagingPath()).removeRecursively();
    m_lock.Release();
    ShowFailure(reason);
}

void Frm_update::CloseItself()
{
    // closeEvent reads this flag, so it has to be set before close().
    m_closeWithoutAsking = 1;
    close();
}

void Frm_update::StartBrowser()
{
    const QString program = m_appPath + kBrowserProgram;
    if (QFileInfo::exists(program))
        hooks().StartProgram(program);
    else
        hooks().Inform(this, kUpdaterTitle, QStringLiteral("找不到文件 ") + kBrowserProgram);
}

// The user's close is asked about and may be refused; one from CloseItself is not. Both accepted
// ways start the browser.
void Frm_update::closeEvent(QCloseEvent* event)
{
    if (m_closeWithoutAsking == 1) {
        StartBrowser();
        event->accept();
        return;
    }
    if (!hooks().Ask(this, kBrowserTitle, QStringLiteral("是否取消本次升级?"))) {
        event->ignore();
        return;
    }
    // The poll timer, late answers, the next file and the running transfer are stopped before the
    // folder goes, so that nothing carries on with files that were removed.
    m_waitTimer->stop();
    m_waited.invalidate();
    Timer1->stop();
    DL->CancelDownload();
    // Without the lock the staging folder may belong to another update.
    if (m_lock.Held())
        QDir(StagingPath()).removeRecursively();
    StartBrowser();
    event->accept();
}

} // namespace updater
