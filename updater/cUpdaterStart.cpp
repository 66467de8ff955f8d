/*
 * Runs the start as a chain: Run undoes an interrupted install and fetches the version text,
 * OnVersion keeps it and fetches the tag text, OnTag records the check, decides, and opens a
 * window or shows a message. A failed fetch is logged but does not break the chain, which ends
 * with Done carrying the window or null. Paths are built by plain joining, so the application path
 * must end with a slash.
 */
#include "updater/cUpdaterStart.h"

#include "updater/Frm_update.h"
#include "app/cINIFile.h"
#include "app/mSharedWithUpdater.h"
#include "updater/frmUpdate.h"

#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QLineEdit>

namespace updater {

cUpdaterStart::cUpdaterStart(const QString& appPath, const QString& commandLine, QObject* parent)
    : QObject(parent)
    , m_appPath(appPath)
    , m_commandLine(commandLine)
{
}

void cUpdaterStart::PrepareApplication()
{
    LoadChineseLanguage();
    QApplication::setQuitOnLastWindowClosed(false);
}

void cUpdaterStart::Run()
{
    // An update that was killed half-way is undone before anything else.
    const QString recovered = RecoverInterruptedUpdate(m_appPath);
    if (!recovered.isEmpty())
        LogError(m_appPath, recovered);
    net::FetchText(QUrl(UpdateServerBase() + QStringLiteral("/ver.txt")), kFetchLimit, this,
                   [this](const net::FetchResult& r) { OnVersion(r); });
}

void cUpdaterStart::OnVersion(const net::FetchResult& result)
{
    // Unread, the version is empty: the check ends as for an unusable text.
    if (const QString failure = FetchFailure(result); !failure.isEmpty())
        LogError(m_appPath, QStringLiteral("update: ver.txt cannot be read: ") + failure);
    // After a failure this is empty, which DecideStart treats as unusable: an automatic start then
    // does nothing, a menu start reports that the server cannot be reached.
    m_serverVersion = FetchUrlText(result);
    net::FetchText(QUrl(ProductSiteBase() + QStringLiteral("/tn.txt")), kFetchLimit, this,
                   [this](const net::FetchResult& r) { OnTag(r); });
}

void cUpdaterStart::OnTag(const net::FetchResult& result)
{
    cINIFile ini;
    ini.IniFile = m_appPath + QStringLiteral("tarnwick.ini");
    if (const QString failure = FetchFailure(result); !failure.isEmpty())
        LogError(m_appPath, QStringLiteral("update: tn.txt cannot be read: ") + failure);
    // A failed fetch gives an empty text here, for which TnValue supplies the default.
    ini.WriteKey(QStringLiteral("Load"), QStringLiteral("Tn"), TnValue(FetchUrlText(result)));
    // In the one form the browser reads, whatever this system's locale.
    ini.WriteKey(QStringLiteral("Update"), QStringLiteral("LastUpTime"), UpdateCheckDateText(QDate::currentDate()));
    // Without the key the offer counts as switched on.
    const int gUpdate = ini.ReadInt(QStringLiteral("General"), QStringLiteral("gUpdate"), 1);
    const QString installed = ini.ReadKey(QStringLiteral("General"), QStringLiteral("ver"), QString());
    const bool menu = IsMenuStart(m_commandLine);
    const bool updaterExists = QFileInfo::exists(m_appPath + kUpdaterProgram);
    m_action = DecideStart(menu, updaterExists, gUpdate, installed, m_serverVersion);

    QWidget* window = nullptr;
    switch (m_action) {
    case StartAction::Nothing:
        break;
    case StartAction::Prompt: {
        auto* prompt = new frmUpdate(m_appPath);
        prompt->show();
        // Set before the event loop runs again, because the prompt's timer reads this text once,
        // on its first tick.
        prompt->Text1->setText(m_serverVersion);
        window = prompt;
        break;
    }
    case StartAction::AskMenu:
        if (hooks().Ask(nullptr, kUpdaterTitle,
                        QStringLiteral("发现新版本 ") + m_serverVersion + QStringLiteral(",您是否现在升级 ?"))) {
            // The browser is closed before the download window begins; on a refusal window stays
            // null.
            hooks().CloseRunningBrowser();
            auto* download = new Frm_update(m_appPath);
            download->show();
            download->Form_Load();
            window = download;
        }
        break;
    case StartAction::UpToDate:
        hooks().Inform(nullptr, kUpdaterTitle, QStringLiteral("您当前已经是最新版本"));
        break;
    case StartAction::CannotConnect:
        hooks().Inform(nullptr, kUpdaterTitle, QStringLiteral("无法连接服务器"));
        break;
    }
    emit Done(window);
}

} // namespace updater
