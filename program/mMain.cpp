#include "program/mMain.h"
#include "app/mSkipStep.h"
#include "app/mRunState.h"
#include "app/mDownloads.h"
#include "app/mStringUtil.h"
#include "platform/numbertext.h"

bool ReadBoolSetting(const QString& text)
{
    const std::optional<double> value = numbertext::WholeDecimal(text.trimmed());
    if (!value)
        return true;
    return !(*value >= 0 && *value < 1);
}

// ---- The start procedure ----------------------------------------------------

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "app/cStorage.h"
#include "app/mMainSettings.h"
#include "app/mReg.h"
#include "app/mSettingIO.h"
#include "app/mSettingIO_Lists.h"
#include "app/mSettingSections.h"
#include "favorites/frmSpPageList.h"
#include "app/mStores.h"
#include "favorites/mPageLists.h"
#include "input/cMouseEvent.h"
#include "input/mGetMessage.h"
#include "input/DragGlobals.h"
#include "input/plugin/PluginGlobals.h"
#include "input/plugin/mPluginGuard.h"
#include "mainwindow/MDIFrmMain.h"
#include "mainstate/MainGlobals.h"
#include "mainwindow/mAddressBox.h"
#include "mainwindow/mFirstPaint.h"
#include "mainwindow/mWindowRequests.h"
#include "pagehost/cIEClassFactory.h"
#include "pagehost/mPageCapture.h"
#include "platform/AppError.h"
#include "platform/instance.h"
#include "platform/lockwait.h"
#include "platform/plainfile.h"
#include "platform/sessionend.h"
#include "platform/shell.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cODMenus.h"
#include "uikit/mStartupMenus.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QDir>
#include <QPixmap>
#include <QFile>
#include <QFileInfo>
#include <memory>

namespace {

std::unique_ptr<instance::InstanceServer>& serverHolder()
{
    static std::unique_ptr<instance::InstanceServer> server;
    return server;
}

const MigrationEntry kMigration[] = {
    {"vIvorinormal.png", "theme/vIvori/normal.png"},
    {"vIvorigray.png", "theme/vIvori/gray.png"},
    {"vIvoriskin.ini", "theme/vIvori/skin.ini"},
    {"smallnormal.png", "theme/small/normal.png"},
    {"smallgray.png", "theme/small/gray.png"},
    {"www.baidu.com.ico", "Favicon/www.baidu.com.ico"},
    {"www.google.com.ico", "Favicon/www.google.com.ico"},
    {"www.sina.com.cn.ico", "Favicon/www.sina.com.cn.ico"},
    {"www.sohu.com.ico", "Favicon/www.sohu.com.ico"},
    {"www.163.com.ico", "Favicon/www.163.com.ico"},
    {"www.qq.com.ico", "Favicon/www.qq.com.ico"},
    {"www.taobao.com.ico", "Favicon/www.taobao.com.ico"},
    {"www.tianya.cn.ico", "Favicon/www.tianya.cn.ico"},
    {"www.youku.com.ico", "Favicon/www.youku.com.ico"},
    {"www.xinhuanet.com.ico", "Favicon/www.xinhuanet.com.ico"},
    {"www.people.com.cn.ico", "Favicon/www.people.com.cn.ico"},
};



void LogInstance(const QString& text) { appGlobals().gErrorLog.AddLog(QStringLiteral("Instance\t") + text, true); }

// Command lines handed over while no main window exists (the page manager
// of a start after a crash is the only window): the main window opens them
// once it is made.
QStringList& linesWaitingForWindow()
{
    static QStringList lines;
    return lines;
}

void ConnectServer(instance::InstanceServer& server)
{
    // A command line taken just before the close began goes to a new start,
    // which is the browser once this one has ended.
    instance::SetClosingHandOff([](const QString& line) {
        if (!shell::ShellExecute(QString(), QCoreApplication::applicationFilePath(), {line}, appGlobals().gAppPath))
            appGlobals().gErrorLog.AddLog(QStringLiteral("Instance\tnot opened, the browser is closing: ") + line, true);
    });
    QObject::connect(&server, &instance::InstanceServer::ExecuteReceived, &server, [](const QString& text) {
        if (auto* main = dynamic_cast<MDIFrmMain*>(mainGlobals().gMainForm))
            SkipOnFailure(QStringLiteral("MDIForm_LinkExecute"), [&] { main->MDIForm_LinkExecute(text); });
        else if (!text.isEmpty())
            linesWaitingForWindow().append(text);
    });
    QObject::connect(&server, &instance::InstanceServer::BringToFrontRequested, &server, [] {
        // ShowMe(true) also brings a window hidden in the tray back and lets
        // its hot key go. Before the main window exists, the page manager
        // comes forward.
        if (auto* main = dynamic_cast<MDIFrmMain*>(mainGlobals().gMainForm))
            SkipOnFailure(QStringLiteral("BringToFront"), [main] { main->ShowMe(true); });
        else if (DefaultPageManager())
            ShowDefaultPageManager(nullptr);
    });
    // Lines still waiting when the run ends without a main window (the
    // session ended while the page manager was up) are not lost unsaid.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &server, [] {
        for (const QString& line : std::exchange(linesWaitingForWindow(), {}))
            LogInstance(QStringLiteral("not opened, the browser ended before its main window was made: ") + line);
    });
    QObject::connect(&server, &instance::InstanceServer::CloseRequested, &server, [] {
        if (auto* main = dynamic_cast<MDIFrmMain*>(mainGlobals().gMainForm))
            CloseMainWindowWithoutQuestion(*main);
    });
}

// The hand-over of a second start: its command line goes to the running
// browser (nothing is sent for an empty one), whose main window then comes
// forward. False when that browser began to close before it took them:
// this start is then the browser, once that one has ended. Other failures
// are ignored: this start ends.
bool HandOver(const QString& commandLine)
{
    const bool taken = commandLine.isEmpty() ? instance::client::BringToFront() : HandOverCommandLine(commandLine);
    if (!taken && !instance::client::WaitForClosing(0))
        return false;
    if (!commandLine.isEmpty())
        instance::client::BringToFront();
    return true;
}


// Where a start goes when it finds the user's browser: true when its line
// was handed over (the start ends). Otherwise this start is a browser of
// its own: on the endpoint, whose name `server` has claimed, or beside the
// one that holds it. A browser that is closing takes nothing: the start
// waits until it has ended. A holder that is alive is waited for up to the
// bound, however busy it is; one that lets the bound pass unanswered gets a
// browser beside it, with a line in Error.Log.
bool SettleStart(instance::InstanceServer& server, const QString& commandLine, bool severalAllowed)
{
    using instance::Holder;
    using instance::StartRoad;
    using instance::client::Delivery;
    const int bound = lockwait::BoundMs();
    QElapsedTimer since;
    since.start();
    bool closingCounts = true;
    for (;;) {
        Holder holder = instance::client::LookAtHolder(closingCounts);
        if (holder == Holder::Slow && since.elapsed() >= bound)
            holder = Holder::Silent;
        switch (instance::DecideStart(holder, severalAllowed)) {
        case StartRoad::WaitForEnd:
            // Its saves are in the files this start reads.
            if (const int most = bound + kClosingExtraMs; !instance::client::WaitForClosing(most)) {
                LogInstance(QStringLiteral("a browser that is closing did not end in %1 ms; this one starts all the same").arg(most));
                closingCounts = false;
            }
            since.restart();
            continue;
        case StartRoad::Listen:
            // A browser of the user beside the endpoint still takes the
            // line when the endpoint's holder has ended.
            if (!severalAllowed && instance::client::IsRunning() && HandOver(commandLine))
                return true;
            if (server.Claim() || since.elapsed() >= bound)
                return false;
            continue; // another start took the name a moment ago
        case StartRoad::Ask: {
            const int left = int(std::max<qint64>(bound - since.elapsed(), 1));
            const instance::Request request{commandLine.isEmpty() ? instance::RequestOp::Front : instance::RequestOp::Execute,
                                            commandLine, -1};
            switch (instance::client::AskHolder(request, left)) {
            case Delivery::Taken:
                if (!commandLine.isEmpty())
                    instance::client::BringToFront();
                return true;
            case Delivery::Unanswered: // not committed: the holder never opens it
            case Delivery::NotSent: // it does not listen yet, or its queue is full
            case Delivery::Refused: // it is closing: its mark follows at once
                QThread::msleep(50);
                break;
            }
            continue;
        }
        case StartRoad::End:
            return true;
        case StartRoad::BesideUnanswered:
            LogInstance(QStringLiteral("the running browser did not answer in %1 ms; this start runs as a browser beside it: %2")
                            .arg(bound)
                            .arg(commandLine));
            return false;
        case StartRoad::Beside:
            return false;
        }
    }
}

} // namespace

namespace {
QString& startLine()
{
    static QString line;
    return line;
}
} // namespace

QString StartCommandLine() { return startLine(); }

Qt::WindowStates MainWindowStartState(int state, shell::ShowWindow show)
{
    Qt::WindowStates states = state == 2 ? Qt::WindowMaximized : Qt::WindowNoState;
    if (show == shell::ShowWindow::Minimized)
        states |= Qt::WindowMinimized;
    return states;
}

MDIFrmMain* ShowMainWindow(const QString& commandLine, int state, MainWindowStart start, const QStringList& chosen)
{
    // Every instance answers automation clients, whichever road made its
    // window.
    if (instance::InstanceServer* server = MainInstanceServer())
        RegisterIEClassFactory(*server);
    auto* main = new MDIFrmMain;
    main->setAttribute(Qt::WA_DeleteOnClose);
    // The process ends with its main window, whatever else is still open.
    QObject::connect(main, &QObject::destroyed, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    main->setStart(start, chosen);
    main->MDIForm_Load(commandLine);
    main->setWindowState(MainWindowStartState(state, shell::StartShowWindow()));
    main->show();
    // What other starts handed over before there was a main window opens
    // now, after the window's own pages.
    for (const QString& line : std::exchange(linesWaitingForWindow(), {}))
        SkipOnFailure(QStringLiteral("MDIForm_LinkExecute"), [&] { main->MDIForm_LinkExecute(line); });
    // The bars' changes while the first page arrives are drawn with its frames.
    new firstpaint::RepaintHold(main, firstpaint::kStartHoldMs);
    InstallMessageHook();
    return main;
}

void SetBrowserEmulation()
{
    const QString key = QStringLiteral("Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION");
    QString exe = appGlobals().gAppExeName;
    if (exe.isEmpty())
        exe = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const QString name = exe + QStringLiteral(".exe");
    QVariant current(0);
    ReadRegValue(HKEY_CURRENT_USER, key, name, current);
    const qint32 wanted = qint32(GetIEMajorVersion()) * 1000;
    if (current.toInt() != wanted) {
        qint32 len = 0;
        WriteRegValue(HKEY_CURRENT_USER, key, name, QVariant(4), QVariant(wanted), len);
    }
}

const MigrationEntry* MigrationTable(int& count)
{
    count = int(std::size(kMigration));
    return kMigration;
}

bool MigrateOldFiles()
{
    const QString root = appGlobals().gAppPath;
    bool themeMoved = false;
    for (size_t i = 0; i < std::size(kMigration); ++i) {
        const QString from = root + QLatin1String(kMigration[i].OldFile);
        const QString to = root + QLatin1String(kMigration[i].NewFile);
        if (!QFileInfo(from).isFile())
            continue;
        QDir().mkpath(QFileInfo(to).absolutePath());
        const QString temp = to + QStringLiteral(".new");
        QFile::remove(temp);
        // The old file goes only once its copy stands in the new place.
        if (!QFile::copy(from, temp))
            continue;
        QFile::remove(to);
        if (!QFile::rename(temp, to)) {
            QFile::remove(temp);
            continue;
        }
        QFile::remove(from);
        if (i == 0)
            themeMoved = true;
    }
    return themeMoved;
}

int StartOnlyOneSetting()
{
    // tarnwick.ini is made from its default copy later in the start: while
    // it is missing, the copy's value is the one the run will have.
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    if (!QFileInfo::exists(ini.IniFile))
        ini.IniFile = appGlobals().gAppPath + QStringLiteral("def_tarnwick.ini");
    const int onlyOne = ini.ReadInt(inisection::kGeneral, QStringLiteral("OnlyOne"), 0);
    return onlyOne == 1 ? 1 : 0;
}

void LoadToolbarSettings()
{
    AppGlobals& a = appGlobals();
    mainGlobals().gNoPageActivate = false;
    mainGlobals().gFullScreen = false;
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    const QString& T = inisection::kToolbar;
    auto read = [&](const char* key, const char* def) {
        return VbBool(ReadBoolSetting(ini.ReadKey(T, QLatin1String(key), QLatin1String(def))));
    };
    a.gShowMainToolbar = read("gShowMainToolbar", "1");
    a.gShowAddressbar = read("gShowAddressbar", "1");
    a.gShowSearchbar = read("gShowSearchbar", "1");
    a.gShowTabsbar = read("gShowTabsbar", "1");
    a.gShowSmallToolbar = read("gShowSmallToolbar", "1");
    a.gShowStatusbar = read("gShowStatusbar", "1");
    a.gLockToolBar = read("gLockToolBar", "1");
    a.gTabDownBar = read("gTabDownBar", "0");
    a.gOnlyOne = ini.ReadInt(inisection::kGeneral, QStringLiteral("OnlyOne"), 0);
    if (a.gOnlyOne < 0 || a.gOnlyOne > 1)
        a.gOnlyOne = 0;
    // The drag record, the twelve drag actions and their menu.
    SkipOnFailure(QStringLiteral("CreateDragActionObjects"), [] { CreateDragActionObjects(); });
}

QString CommandLineFromArguments(const QStringList& arguments)
{
    const QString line = arguments.join(QLatin1Char(' '));
    // A file named relative to the folder the program was started in goes on
    // as its absolute path: the start moves into the program folder, and a
    // running browser that takes the line over has a folder of its own.
    const QString named = StripEnclosingQuotes(line);
    if (named.isEmpty() || named.startsWith(QLatin1Char('/')) || named.contains(QStringLiteral("://")))
        return line;
    const QFileInfo file(named);
    return file.isFile() ? file.absoluteFilePath() : line;
}

bool HandOverCommandLine(const QString& text)
{
    // The execute waits up to 5 seconds for the running browser's answer.
    return instance::client::Execute(text, 5000);
}

std::vector<StartupStep> StartupLoaders()
{
    // 9. The URL filter and the page rules from Config.dat, which every page
    // window consults; the download-control switches between them.
    // 10. The gesture table.
    // 11. The search menus and lists, the download and page-command keys.
    return {
        {"LoadUrlFilter", LoadUrlFilter},
        {"LoadDownloadControl", LoadDownloadControl},
        {"LoadPageRules", LoadPageRules},
        {"LoadGestureTable", [] { LoadGestureTable(TarnwickIniPath()); }},
        {"CreateEngineMenu", CreateEngineMenu},
        {"LoadSearchEngines", LoadSearchEngines},
        {"CreateSearchBarMenu", CreateSearchBarMenu},
        {"LoadMultiSearch", LoadMultiSearch},
        {"LoadDownloadSettings", LoadDownloadSettings},
        {"LoadWebAutoRun", LoadWebAutoRun},
    };
}

void RunStartupSteps(const std::vector<StartupStep>& steps)
{
    for (const StartupStep& step : steps)
        SkipOnFailure(QLatin1String(step.name), step.run);
}

void InstallSessionEnd()
{
    sessionend::SetNoticeSink([](const QString& text) { appGlobals().gErrorLog.AddLog(text, true); });
    sessionend::SetHandler([](sessionend::Cause) {
        EndSession(dynamic_cast<MDIFrmMain*>(mainGlobals().gMainForm));
    });
    // A checkpoint saves what the exit would; the browser goes on.
    sessionend::SetCheckpointHandler([] {
        if (auto* main = dynamic_cast<MDIFrmMain*>(mainGlobals().gMainForm))
            SkipOnFailure(QStringLiteral("SaveSessionCheckpoint"), [main] { main->SaveSessionCheckpoint(); });
    });
    QString why;
    if (!sessionend::Install(&why))
        appGlobals().gErrorLog.AddLog(QStringLiteral("Session end\tnot taken: ") + why, true);
}

void InstallMainWindowMaker()
{
    SetMainWindowMaker([](int state, MainWindowStart start, const QStringList& chosen) {
        ShowMainWindow(StartCommandLine(), state, start, chosen);
    });
}

bool Main(const QString& commandLine)
{
    AppGlobals& a = appGlobals();
    startLine() = commandLine;
    // The starter's show command, taken before this process starts others.
    shell::StartShowWindow();
    InstallMainWindowMaker();
    // 1. The engine's security band and pop-up management need no switch.
    // 3. The program folder.
    a.gAppPath = QCoreApplication::applicationDirPath();
    if (!a.gAppPath.endsWith(QLatin1Char('/')))
        a.gAppPath += QLatin1Char('/');
    if (a.gAppExeName.isEmpty())
        a.gAppExeName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    // The error log first, so that every skipped step below leaves its line.
    a.gErrorLog.setLogFile(ProgramFilePath(QStringLiteral("Error.Log")));
    // A file of the program folder that is not a plain file is left unread,
    // logged and told.
    InstallNotPlainFileNotices();
    // 18. The hand-over, to any browser of this user that runs, comes before
    // anything that can wait (the stores' checks wait for what another
    // program holds): a second start gives its line over at once.
    instance::SetNoticeSink(LogInstance);
    a.gOnlyOne = StartOnlyOneSetting();
    auto& server = serverHolder();
    server = std::make_unique<instance::InstanceServer>();
    if (SettleStart(*server, commandLine, a.gOnlyOne == 1)) {
        server.reset();
        return false;
    }
    // 2. Browser emulation.
    SkipOnFailure(QStringLiteral("SetBrowserEmulation"), [] { SetBrowserEmulation(); });
    // 4, 5.
    const bool themeMigrated = MigrateOldFiles();
    QDir::setCurrent(a.gAppPath);
    // A damaged store is set aside before anything reads it, so that this
    // run starts fresh files (tarnwick.ini from its default copy below).
    // The check for damage and the lists that the start reads from
    // Config.dat (URL filter, page rules, proxies, the favourites visited
    // most, the page lists) share one open of it, until the window is up.
    const cStorageSession configDat(ProgramFilePath(QStringLiteral("Config.dat")));
    const QList<SetAsideStore> setAside = SetAsideDamagedStores(QDateTime::currentDateTime());
    const bool folderWritable = ProgramFolderWritable(a.gAppPath);
    NoteOpenProgramFolder(a.gAppPath);
    // 6.
    EnsureIniFile();
    // The start reads the plain settings next: a file that cannot be read
    // keeps them from being written over in this run (the user is told).
    NoteSettingsFileRead(QStringLiteral("Main"));
    // 7. The tab strip's drag cursor (the side panel's docking starts
    // docked with the main window).
    SkipOnFailure(QStringLiteral("Main"), [&a] { a.gTabDragIcon = plainfile::ReadImage(a.gAppPath + QStringLiteral("tabs/drag.png")); });
    // 8. The fit button's pictures of the image-only pages are read when
    // the first such page shows the button (cScaleWebImage::setButton).
    // 9 to 11.
    RunStartupSteps(StartupLoaders());
    // The page lists, looked at within the same open of Config.dat: a list
    // the start cannot read is not written over in this run, on any road.
    SkipOnFailure(QStringLiteral("CheckPageListsRead"), [] { CheckPageListsRead(ConfigDatPath()); });
    // 12: the error log was set at the start.
    // 13, 14.
    SkipOnFailure(QStringLiteral("CreateFavoritePopupMenus"), [] { CreateFavoritePopupMenus(); });
    LoadToolbarSettings();
    // 15. The plug-in host object, the plug-in registries and the owner-drawn
    // menu manager.
    SkipOnFailure(QStringLiteral("CreatePluginObjects"), [] { CreatePluginObjects(); });
    if (!uikitGlobals().gODMenus)
        uikitGlobals().gODMenus = std::make_unique<cODMenus>();
    // 16.
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    const int state = ini.ReadInt(inisection::kWindowState, QStringLiteral("State"), 0);
    const int isNormal = runstate::IsNormal();
    const int isLoadAbnormal = ini.ReadInt(inisection::kGeneral, QStringLiteral("gIsLoadAbnormal"), 1);
    // 17.
    if (themeMigrated)
        ini.WriteKey(inisection::kToolbarButton, QStringLiteral("MainTbrButton"), QStringLiteral("0,1,2,3,4,5,6,7,8,9"));

    // The pages' downloads ask with the program's save dialog and log to
    // its error log; a page save that failed is told and logged.
    InstallDownloadServices();
    InstallPageSaveReport();
    // The session's end (SIGTERM, SIGHUP, SIGINT, the session manager)
    // closes the main window as the system's close does. Taken from here on:
    // this process is the browser now, and the crash marker is set only
    // later, when the main window's start is done. An end that comes before
    // the event loop runs waits for it, by when the window exists.
    InstallSessionEnd();
    // A browser beside the one that holds the endpoint (several allowed,
    // or the holder did not answer) listens beside it and answers as it
    // does, so that new starts and the update program reach it, the holder
    // gone or not.
    if (!server->Listen() && !server->ListenBeside())
        server.reset();
    if (server) {
        ConnectServer(*server);
        // The endpoint's thread ends with the event loop, before the
        // program's statics go.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { serverHolder().reset(); });
    }

    // The plug-ins that crashed or hung a run that has ended are disabled
    // before anything loads them; the user is told once a window shows.
    QList<pluginguard::Disabled> disabledPlugins;
    SkipOnFailure(QStringLiteral("DisableFailedPlugins"),
                  [&disabledPlugins] { disabledPlugins = pluginguard::DisableFailedPlugins(); });

    // 19. Recovery: the last run did not end cleanly. The page manager shows
    // that run's lists; it makes the main window when the user has chosen,
    // and until then nothing writes over those lists.
    if (isNormal == 1 && isLoadAbnormal == 1) {
        KeepPageList(QString::fromLatin1(kOpenedPagesStream));
        KeepPageList(QString::fromLatin1(kClosedPagesStream));
        ShowDefaultPageManager(nullptr);
        ReportStoreProblems(DefaultPageManager(), setAside, folderWritable, a.gAppPath);
        if (!disabledPlugins.isEmpty())
            ShowStartWarning(DefaultPageManager(), pluginguard::DisabledMessage(disabledPlugins));
        return true;
    }
    // 20. Normal road.
    MDIFrmMain* main = ShowMainWindow(commandLine, state, MainWindowStart::Normal);
    ReportStoreProblems(main, setAside, folderWritable, a.gAppPath);
    if (!disabledPlugins.isEmpty())
        ShowStartWarning(main, pluginguard::DisabledMessage(disabledPlugins));
    return true;
}

instance::InstanceServer* MainInstanceServer() { return serverHolder().get(); }

int BrowserMain(int argc, char** argv, const std::function<void()>& started)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("CorvaneIE"));
    LoadChineseLanguage();
    if (!Main(CommandLineFromArguments(QApplication::arguments().mid(1))))
        return 0;
    if (started)
        started();
    const int code = app.exec();
    // Nothing of the run is left in the user's private folder.
    instance::EndClosing();
    return code;
}
