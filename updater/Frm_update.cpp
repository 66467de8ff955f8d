#include "updater/Frm_update.h"

#include "updater/bkDLControl.h"
#include "app/cINIFile.h"
#include "platform/codepage.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTimer>

namespace updater {

namespace {
int Tw(int twips) { return twips / 15; }

QString IniPath(const QString& appPath) { return appPath + QStringLiteral("tarnwick.ini"); }
} // namespace

Frm_update::Frm_update(const QString& appPath, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_appPath(appPath)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("澜钧浏览器 更新程序"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("system-software-update"),
                                   style()->standardIcon(QStyle::SP_BrowserReload)));
    setFixedSize(Tw(4590), Tw(1275));

    DL = new bkDLControl(this);
    DL->setGeometry(Tw(360), Tw(360), Tw(3735), Tw(225));
    Label1 = new QLabel(this);
    Label1->setGeometry(Tw(360), Tw(820), Tw(3855), Tw(360));

    Timer1 = new QTimer(this);
    Timer1->setInterval(1);
    connect(Timer1, &QTimer::timeout, this, &Frm_update::Timer1_Timer);
    m_waitTimer = new QTimer(this);
    connect(m_waitTimer, &QTimer::timeout, this, &Frm_update::WaitForBrowser);

    connect(DL, &bkDLControl::DLBeginDownload, this, [this] {
        ShowStatus(QStringLiteral("准备开始下载文件 ") + TrimBlanks(m_files.value(m_current).localPath));
    });
    connect(DL, &bkDLControl::DLConnected, this,
            [this] { ShowStatus(QStringLiteral("正在连接服务器... ")); });
    connect(DL, &bkDLControl::DLProgress, this, [this](float fraction, qint64, qint64 expected) {
        ShowStatus(StatusProgress(DisplayName(m_files.value(m_current).localPath), fraction, expected));
    });
    connect(DL, &bkDLControl::DLError, this, [this](int code, const QString& text) {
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
                   [this](const net::FetchResult& result) { OnVersion(FetchUrlText(result)); });
}

void Frm_update::OnVersion(const QString& serverVersion)
{
    m_serverVersion = serverVersion;
    if (!ShouldDownload(m_installed, m_serverVersion)) {
        CloseItself();
        return;
    }
    // The list is read whole (up to a limit) so that a long list is refused
    // rather than cut inside an address.
    net::FetchText(QUrl(UpdateServerBase() + QStringLiteral("/FileList.txt")), kFetchLimit, this,
                   [this](const net::FetchResult& result) { OnFileList(result); });
}

void Frm_update::OnFileList(const net::FetchResult& result)
{
    FileList list;
    if (!result.ok())
        list.error = QStringLiteral("no file list");
    else if (result.truncated)
        list.error = QStringLiteral("the file list is too long");
    else
        list = ParseFileList(TrimBlanks(codepage::fromAnsi(result.body)));
    if (!list.ok()) {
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

    // One update program at a time works in the program folder.
    if (!m_lock.TryAcquire(m_appPath)) {
        LogError(m_appPath, QStringLiteral("update: another update is at work in ") + m_appPath);
        ShowStatus(QStringLiteral("升级失败"));
        emit Finished(false);
        return;
    }

    // Start from an empty staging folder: nothing of an earlier attempt counts.
    QDir(StagingPath()).removeRecursively();
    if (!QDir().mkpath(StagingPath())) {
        Fail();
        return;
    }
    DownFile(m_files.at(0));
}

void Frm_update::DownFile(const FileItem& item)
{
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

void Frm_update::DL_DLComplete(qint64 bytes)
{
    if (bytes < 1) {
        Fail();
        return;
    }
    m_downloadedBytes += bytes;
    --m_remaining;
    if (m_remaining > 0) {
        // The control counts as busy until this handler has returned.
        Timer1->start();
        return;
    }
    ShowStatus(QStringLiteral("正在等待浏览器关闭..."));
    m_waitedMs = 0;
    WaitForBrowser();
}

void Frm_update::Timer1_Timer()
{
    Timer1->stop();
    ++m_current;
    const FileItem& item = m_files.at(m_current);
    ShowStatus(QStringLiteral("开始下载第 ") + QString::number(m_current + 1) + QStringLiteral(" 个文件 ")
               + DisplayName(item.localPath));
    DownFile(item);
}

// Files are replaced only once the browser has ended; the check runs from a
// timer so the window stays responsive meanwhile.
void Frm_update::WaitForBrowser()
{
    if (!hooks().BrowserRunning()) {
        m_waitTimer->stop();
        Install();
        return;
    }
    if (m_waitedMs >= BrowserWaitMs) {
        m_waitTimer->stop();
        Fail();
        hooks().Inform(this, kUpdaterTitle,
                       QStringLiteral("浏览器没有关闭，无法替换文件。请关闭浏览器后重新升级。"));
        return;
    }
    m_waitedMs += BrowserPollMs;
    if (!m_waitTimer->isActive())
        m_waitTimer->start(BrowserPollMs);
}

void Frm_update::Install()
{
    QString error;
    if (!InstallStaged(m_appPath, m_files, m_serverVersion, &error)) {
        LogError(m_appPath, QStringLiteral("update: install failed: ") + error);
        Fail();
        hooks().Inform(this, kUpdaterTitle, QStringLiteral("升级失败: ") + error);
        return;
    }
    ShowStatus(QStringLiteral("升级成功，程序将自动启动"));
    emit Finished(true);
    CloseItself();
}

void Frm_update::Fail()
{
    ShowStatus(QStringLiteral("升级失败"));
    QDir(StagingPath()).removeRecursively();
    m_lock.Release();
    emit Finished(false);
}

void Frm_update::CloseItself()
{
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
    m_waitTimer->stop();
    Timer1->stop();
    DL->CancelDownload();
    if (m_lock.Held())
        QDir(StagingPath()).removeRecursively();
    StartBrowser();
    event->accept();
}

} // namespace updater
