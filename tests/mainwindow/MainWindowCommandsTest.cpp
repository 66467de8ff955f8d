// Commands of the real main window (offscreen): routed by the menu they came
// from, and what the handlers of the program-wide pop-ups and the main-menu
// table do to the pages, the menus and the settings.
#include "CommandsFixture.h"
#include "favorites/cMoreFavorites.h"

#include "app/cINIFile.h"
#include "mainwindow/frmAbout.h"
#include "app/mReg.h"
#include "app/mUrlCache.h"
#include "favorites/mFavorites.h"
#include "mainwindow/frmInternetOptions.h"
#include "mainwindow/mProxy.h"
#include "platform/webctl_WebBrowserControl.h"
#include "platform/codepage.h"
#include "platform/menu.h"
#include "platform/shell.h"
#include "support/OrganiserDriver.h"
#include "support/HttpTestServer.h"
#include "support/Immutable.h"
#include "uikit/cButtonBar.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <cerrno>

namespace {

class MainWindowCommands : public CommandsFixture {
protected:
    void SetUp() override
    {
        CommandsFixture::SetUp();
        ASSERT_TRUE(frontPageLoaded()) << "the first page did not load";
    }
};

TEST_F(MainWindowCommands, AcceleratorIgnoresTheLastMenuAndWindowMenuIdsNameSlots)
{
    MainGlobals& g = mainGlobals();
    open(QStringLiteral("about:blank#2"));
    const int s3 = open(QStringLiteral("about:blank#3"));
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == s3; }));

    // Id 6 chosen in the Window menu names slot -194: nothing happens.
    fromMenu(popup(uikitGlobals().gWindowMenu), 6);
    EXPECT_EQ(g.gPageCount, 3);
    // F4 sends 6 and closes the current page even though the Window menu
    // was the last menu highlighted.
    fromKey(6);
    EXPECT_EQ(g.gPageCount, 2);
    EXPECT_FALSE(g.gPages[size_t(s3)]);
    // Ctrl+B (1): a blank page; chosen in the tool-sites menu, 1 is a site.
    fromKey(1);
    EXPECT_EQ(g.gPageCount, 3);
}

TEST_F(MainWindowCommands, WindowMenuListsPagesInTabOrderAndBringsOneForward)
{
    MainGlobals& g = mainGlobals();
    // Slot 2's tab goes to the front: tab order 2, 1, 3.
    const int s2 = open(QStringLiteral("about:blank#2"), 1);
    const int s3 = open(QStringLiteral("about:blank#3"));
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == s3; }));
    main->InitMainMenuPopup(5);
    const HMENU w = popup(uikitGlobals().gWindowMenu);
    ASSERT_EQ(GetMenuItemCount(w), 6 + 1 + 3);
    EXPECT_TRUE(GetMenuState(w, 6, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(GetMenuItemID(w, 7), UINT(200 + s2));
    EXPECT_EQ(GetMenuItemID(w, 8), 201u);
    EXPECT_EQ(GetMenuItemID(w, 9), UINT(200 + s3));
    EXPECT_FALSE(GetMenuState(w, 7, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(w, 9, MF_BYPOSITION) & MF_CHECKED);

    fromMenu(w, 200 + s2);
    EXPECT_TRUE(WaitFor([&] { return g.gActivePage == s2; }));
    // Rebuilt at each opening: no list grows twice.
    main->InitMainMenuPopup(5);
    EXPECT_EQ(GetMenuItemCount(w), 10);
    EXPECT_TRUE(GetMenuState(w, 7, MF_BYPOSITION) & MF_CHECKED);

    // An item whose page was closed in the meantime does nothing.
    main->UnloadBrowser(s3);
    fromMenu(w, 200 + s3);
    EXPECT_EQ(g.gPageCount, 2);
    EXPECT_TRUE(WaitFor([&] { return g.gActivePage == s2; }));
}

TEST_F(MainWindowCommands, SameIdsFromRecentlyVisitedOpenEntriesFromKeysSwitchTabs)
{
    MainGlobals& g = mainGlobals();
    HttpTestServer server;
    ASSERT_TRUE(server.start());
    auto visit = [&](int i) { return server.url(QStringLiteral("/visit%1").arg(i)).toString(); };
    QList<MoreFavEntry> entries;
    for (int i = 1; i <= 12; ++i) {
        server.setPage(QStringLiteral("/visit%1").arg(i).toLatin1(), "<title>v</title>visit");
        entries.append({100 - i, visit(i), QStringLiteral("v%1").arg(i)});
    }
    main->MoreFavorites().SetEntries(entries);
    const int s0 = open(visit(1));
    ASSERT_TRUE(WaitFor([&] { return pageUrl(s0) == visit(1); }));
    const int s1 = open(QStringLiteral("about:blank"));
    main->UnloadBrowser(main->SlotAtPosition(1));
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == s1 && pageUrl(s1) == QStringLiteral("about:blank"); }));
    const HMENU visits = popup(uikitGlobals().gRecentVisitMenu);

    // From the menu, 211 is entry 11; the current page is blank and takes it.
    fromMenu(visits, 211);
    EXPECT_TRUE(WaitFor([&] { return server.wasRequested("/visit11"); }));
    EXPECT_EQ(g.gPageCount, 2);
    // On a page that is not blank, entry 12 opens in a new page.
    main->SwitchTabs(s0, 0);
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == s0; }));
    fromMenu(visits, 212);
    ASSERT_EQ(g.gPageCount, 3);
    const int s2 = main->SlotAtPosition(3);
    EXPECT_TRUE(WaitFor([&] { return pageUrl(s2) == visit(12); }));
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == s2; }));

    // F2 and F3 send 211 and 212 from the keyboard: the previous and the
    // next tab, whatever menu was seen last.
    fromKey(211);
    EXPECT_TRUE(WaitFor([&] { return g.gActivePage == s1; }));
    fromKey(212);
    EXPECT_TRUE(WaitFor([&] { return g.gActivePage == s2; }));

    // 200 and 35 name no entry; an entry with a negative score opens nothing.
    main->MoreFavorites().Record(1).Score = -1;
    for (int id : {200, 35, 201})
        fromMenu(visits, id);
    EXPECT_EQ(g.gPageCount, 3);
}

TEST_F(MainWindowCommands, RecentlyClosedReopensWithoutChangingTheList)
{
    MainGlobals& g = mainGlobals();
    const int s2 = open(QStringLiteral("about:blank#closed1"));
    const int s3 = open(QStringLiteral("about:blank#closed2"));
    // Both pages must stand at their addresses: a page closed before its
    // address arrived leaves no entry in the list.
    ASSERT_TRUE(WaitFor([&] { return pageUrl(s2) == QStringLiteral("about:blank#closed1"); }));
    ASSERT_TRUE(WaitFor([&] { return pageUrl(s3) == QStringLiteral("about:blank#closed2"); }));
    main->UnloadBrowser(s2);
    main->UnloadBrowser(s3);
    ASSERT_EQ(g.gPageCount, 1);
    // 301: the entry closed first (the oldest). 300 and 303 open nothing.
    for (int id : {300, 37, 303})
        fromMenu(popup(uikitGlobals().gRecentClosedMenu), id);
    EXPECT_EQ(g.gPageCount, 1);
    fromMenu(popup(uikitGlobals().gRecentClosedMenu), 301);
    fromMenu(popup(uikitGlobals().gRecentClosedMenu), 302);
    ASSERT_EQ(g.gPageCount, 3);
    EXPECT_TRUE(WaitFor([&] { return pageUrl(main->SlotAtPosition(2)) == QStringLiteral("about:blank#closed1"); }));
    EXPECT_TRUE(WaitFor([&] { return pageUrl(main->SlotAtPosition(3)) == QStringLiteral("about:blank#closed2"); }));
    EXPECT_EQ(gClosedPages().count(), 2);
}

TEST_F(MainWindowCommands, DownloadControlFlipsPageAndDefaultEachOnItsOwn)
{
    frmBrowser* f = page(mainGlobals().gActivePage);
    ASSERT_TRUE(f);
    AppGlobals& a = appGlobals();
    f->setDL_Image(true);
    a.gDlctlImage = 0; // the two differ
    fromMenu(popup(uikitGlobals().gDlctlMenu), 48);
    EXPECT_FALSE(f->DL_Image());
    EXPECT_EQ(a.gDlctlImage, -1); // they still differ
    f->setDL_Script(true);
    a.gDlctlScript = -1;
    fromMenu(popup(uikitGlobals().gDlctlMenu), 51);
    EXPECT_FALSE(f->DL_Script());
    EXPECT_EQ(a.gDlctlScript, 0);
    fromMenu(popup(uikitGlobals().gDlctlMenu), 55); // all off
    EXPECT_FALSE(f->DL_Video());
    EXPECT_FALSE(f->DL_Image());
}

TEST_F(MainWindowCommands, NewBlankPageStandsRightAfterTheCurrentTab)
{
    MainGlobals& g = mainGlobals();
    const int s2 = open(QStringLiteral("about:blank#2"));
    open(QStringLiteral("about:blank#3"));
    main->SwitchTabs(s2, 0);
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == s2; }));
    fromMenu(GetSubMenu(uikitGlobals().gMainMenu, 0), 1);
    ASSERT_EQ(g.gPageCount, 4);
    EXPECT_TRUE(WaitFor([&] { return pageUrl(main->SlotAtPosition(3)) == QStringLiteral("about:blank"); }));
    EXPECT_TRUE(WaitFor([&] { return pageUrl(main->SlotAtPosition(4)) == QStringLiteral("about:blank#3"); }));
    // Id 2: a new page with the current page's address, at the end.
    main->SwitchTabs(s2, 0);
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == s2 && pageUrl(s2) == QStringLiteral("about:blank#2"); }));
    fromMenu(GetSubMenu(uikitGlobals().gMainMenu, 0), 2);
    ASSERT_EQ(g.gPageCount, 5);
    EXPECT_TRUE(WaitFor([&] { return pageUrl(main->SlotAtPosition(5)) == QStringLiteral("about:blank#2"); }));
}

TEST_F(MainWindowCommands, BarTogglesAndTheTextSizeMark)
{
    AppGlobals& a = appGlobals();
    const HMENU bars = popup(uikitGlobals().gToolbarsMenu);
    a.gShowMainToolbar = -1;
    fromMenu(bars, 14);
    EXPECT_EQ(a.gShowMainToolbar, 0);
    EXPECT_FALSE(GetMenuState(bars, 14, MF_BYCOMMAND) & MF_CHECKED);
    a.gShowStatusbar = -1;
    fromMenu(bars, 19);
    EXPECT_EQ(a.gShowStatusbar, 0);
    EXPECT_FALSE(GetMenuState(bars, 19, MF_BYCOMMAND) & MF_CHECKED);
    // 标签置底 moves the tab area below the pages and back, with its mark.
    QWidget* tabs = main->pctTabs();
    QWidget* bottom = main->findChild<QWidget*>(QStringLiteral("pctHoldTabBottom"));
    ASSERT_TRUE(tabs && bottom);
    a.gTabDownBar = 0;
    fromMenu(bars, 506);
    EXPECT_EQ(a.gTabDownBar, -1);
    EXPECT_TRUE(bottom->isAncestorOf(tabs));
    EXPECT_TRUE(GetMenuState(bars, 506, MF_BYCOMMAND) & MF_CHECKED);
    fromMenu(bars, 506);
    EXPECT_EQ(a.gTabDownBar, 0);
    EXPECT_FALSE(bottom->isAncestorOf(tabs));
    EXPECT_FALSE(GetMenuState(bars, 506, MF_BYCOMMAND) & MF_CHECKED);
    // Full screen: the bar toggles change nothing; the lock still works.
    mainGlobals().gFullScreen = true;
    fromMenu(bars, 14);
    fromMenu(bars, 19);
    EXPECT_EQ(a.gShowMainToolbar, 0);
    EXPECT_EQ(a.gShowStatusbar, 0);
    a.gLockToolBar = 0;
    fromMenu(bars, 21);
    EXPECT_EQ(a.gLockToolBar, -1);
    EXPECT_TRUE(GetMenuState(bars, 21, MF_BYCOMMAND) & MF_CHECKED);
    mainGlobals().gFullScreen = false;

    // The text-size menu sets the page's size; the View menu marks it.
    frmBrowser* f = page(mainGlobals().gActivePage);
    fromMenu(popup(uikitGlobals().gTextSizeMenu), 23); // 较大: size 3
    EXPECT_EQ(f->WebFontSize(), 3);
    main->InitMainMenuPopup(1);
    const HMENU sizes = popup(uikitGlobals().gTextSizeMenu);
    EXPECT_TRUE(GetMenuState(sizes, 1, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(sizes, 2, MF_BYPOSITION) & MF_CHECKED);
}

TEST_F(MainWindowCommands, SaveStyleWritesOneKey)
{
    main->SaveStyle(2);
    cINIFile ini;
    ini.IniFile = appGlobals().gAppPath + QStringLiteral("tarnwick.ini");
    EXPECT_EQ(ini.ReadKey(QStringLiteral("Toolbars"), QStringLiteral("pDefault"), QString()), QStringLiteral("2"));
}

} // namespace

namespace {

TEST_F(MainWindowCommands, WorkOfflineTwiceGivesTheFormerStateBack)
{
    const HMENU file = GetSubMenu(uikitGlobals().gMainMenu, 0);
    ASSERT_FALSE(IsGlobalOffline());
    main->InitMainMenuPopup(0);
    EXPECT_FALSE(GetMenuState(file, 12, MF_BYCOMMAND) & MF_CHECKED);
    fromMenu(file, 12);
    EXPECT_TRUE(IsGlobalOffline());
    main->InitMainMenuPopup(0);
    EXPECT_TRUE(GetMenuState(file, 12, MF_BYCOMMAND) & MF_CHECKED);
    fromMenu(file, 12);
    EXPECT_FALSE(IsGlobalOffline());
    EXPECT_FALSE(GetMenuState(file, 12, MF_BYCOMMAND) & MF_CHECKED);
}

TEST_F(MainWindowCommands, PagePopupFollowsWhetherAPageIsOpen)
{
    const HMENU pageMenu = GetSubMenu(uikitGlobals().gMainMenu, 4);
    const int n = GetMenuItemCount(pageMenu);
    ASSERT_GT(n, 5);
    // Greyed by hand, enabled again when the menu opens with a page.
    for (int i = 0; i < n; ++i)
        EnableMenuItem(pageMenu, UINT(i), MF_BYPOSITION | MF_GRAYED);
    main->InitMainMenuPopup(4);
    for (int i = 0; i < n; ++i)
        EXPECT_FALSE(GetMenuState(pageMenu, UINT(i), MF_BYPOSITION) & MF_GRAYED) << i;
}

// Window > 新建窗口 (72) starts the program again, without arguments and
// minimised: the request travels in the new process's environment.
TEST_F(MainWindowCommands, AnotherInstanceStartsMinimised)
{
    AppGlobals& a = appGlobals();
    const QString exe = a.gAppExeName;
    a.gAppExeName = QStringLiteral("another");
    const QString program = a.gAppPath + a.gAppExeName;
    writeFile(program, "#!/bin/sh\nd=$(dirname \"$0\")\n"
                       "{ echo \"${CORVANE_SHOW_WINDOW-none} $#\"; } > \"$d/another.tmp\"\n"
                       "mv \"$d/another.tmp\" \"$d/another.out\"\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    fromMenu(popup(uikitGlobals().gWindowMenu), 72);
    a.gAppExeName = exe;
    const QString out = a.gAppPath + QStringLiteral("another.out");
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(out); }, 20000));
    EXPECT_EQ(readFile(out), "minimized 0\n");
}

TEST_F(MainWindowCommands, AboutAndExit)
{
    fromMenu(GetSubMenu(uikitGlobals().gMainMenu, 6), 79);
    frmAbout* about = main->findChild<frmAbout*>();
    ASSERT_TRUE(about);
    EXPECT_TRUE(WaitFor([&] { return about->isVisible(); }));

    // Exit: the window closes without a question, the shut-down runs.
    open(QStringLiteral("about:blank#2"));
    fromMenu(GetSubMenu(uikitGlobals().gMainMenu, 0), 13);
    EXPECT_TRUE(WaitFor([&] { return !main->isVisible(); }));
    EXPECT_TRUE(mainGlobals().gIsExiting);
    cINIFile ini;
    ini.IniFile = appGlobals().gAppPath + QStringLiteral("tarnwick.ini");
    EXPECT_EQ(ini.ReadKey(QStringLiteral("General"), QStringLiteral("IsNormal"), QString()), QStringLiteral("0"));
}

// Tools > Internet 选项 (45): the desktop browser key's start page, the
// proxy choice of the WWW代理 menu, and deleting cookies that pages then no
// longer send.
TEST_F(MainWindowCommands, InternetOptionsKeepStartPageProxyAndDeleteCookies)
{
    const QString mainKey = QStringLiteral("Software\\Microsoft\\Internet Explorer\\Main");
    qint32 written = 0;
    WriteRegValue(HKEY_CURRENT_USER, mainKey, QStringLiteral("Start Page"), 1, QStringLiteral("http://127.0.0.1/old"),
                  written);
    AppGlobals& a = appGlobals();
    a.gProxies = {ProxyEntry{}, ProxyEntry{QStringLiteral("甲"), QStringLiteral("127.0.0.1"), QStringLiteral("3128")},
                  ProxyEntry{QStringLiteral("乙"), QStringLiteral("127.0.0.1"), QStringLiteral("8118")}};
    a.gProxyCount = 2;
    a.gUseProxy = 0;
    a.gProxyIndex = 0;
    main->RebuildProxyMenu();

    auto openDialog = [&]() -> frmInternetOptions* {
        fromKey(45);
        frmInternetOptions* d = nullptr;
        EXPECT_TRUE(WaitFor([&] { return (d = main->findChild<frmInternetOptions*>()) && d->isVisible(); }));
        return d;
    };
    frmInternetOptions* d = openDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->startPage()->text(), QStringLiteral("http://127.0.0.1/old"));
    ASSERT_EQ(d->proxies()->count(), 4);
    EXPECT_EQ(d->proxies()->currentRow(), 0);
    EXPECT_TRUE(d->proxies()->item(3)->text().startsWith(QStringLiteral("乙")));
    d->startPage()->setText(QStringLiteral("http://127.0.0.1/new"));
    d->proxies()->setCurrentRow(3);
    QSignalSpy inForce(main.get(), &MDIFrmMain::ProxyInForce);
    d->accept();
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, mainKey, QStringLiteral("Start Page")),
              QStringLiteral("http://127.0.0.1/new"));
    EXPECT_EQ(a.gUseProxy, 1);
    EXPECT_EQ(a.gProxyIndex, 2);
    EXPECT_TRUE(GetMenuState(popup(uikitGlobals().gProxyMenu), proxy::kFirstListItem + 2, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(WaitFor([&] { return inForce.count() >= 1; }, 30000));

    // Cancelled: nothing changes.
    d = openDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->proxies()->currentRow(), 3);
    d->proxies()->setCurrentRow(0);
    d->startPage()->setText(QStringLiteral("http://127.0.0.1/cancelled"));
    d->reject();
    EXPECT_EQ(a.gUseProxy, 1);
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, mainKey, QStringLiteral("Start Page")),
              QStringLiteral("http://127.0.0.1/new"));
    // Back to no proxy for the pages below.
    d = openDialog();
    ASSERT_TRUE(d);
    d->proxies()->setCurrentRow(0);
    d->accept();
    EXPECT_EQ(a.gUseProxy, 0);
    EXPECT_TRUE(WaitFor([&] { return inForce.count() >= 2; }, 30000));

    // A cookie the pages send, deleted with 删除 and only Cookie ticked.
    HttpTestServer server;
    ASSERT_TRUE(server.start());
    server.setPage("/page", "<html><body>p</body></html>");
    QWebEnginePage engine(webctl::WebBrowserControl::defaultProfile());
    auto load = [&](const char* query) {
        QSignalSpy finished(&engine, &QWebEnginePage::loadFinished);
        engine.load(server.url(QStringLiteral("/page?") + QLatin1String(query)));
        return finished.wait(30000);
    };
    QWebEngineCookieStore* store = webctl::WebBrowserControl::defaultProfile()->cookieStore();
    QNetworkCookie cookie("corvane_options", "1");
    cookie.setPath(QStringLiteral("/"));
    QSignalSpy added(store, &QWebEngineCookieStore::cookieAdded);
    store->setCookie(cookie, server.url(QStringLiteral("/")));
    ASSERT_TRUE(WaitFor([&] { return added.count() > 0; }, 30000));
    ASSERT_TRUE(load("1"));
    ASSERT_TRUE(server.requestsFor("/page").last().headers.value("cookie").contains("corvane_options=1"));
    d = openDialog();
    ASSERT_TRUE(d);
    d->clearCache()->setChecked(false);
    d->clearHistory()->setChecked(false);
    d->clearCookies()->setChecked(true);
    d->deleteButton()->click();
    EXPECT_TRUE(WaitFor([&] { return d->deleteState()->text() == QStringLiteral("已删除"); }, 60000));
    ASSERT_TRUE(load("2"));
    EXPECT_FALSE(server.requestsFor("/page").last().headers.value("cookie").contains("corvane_options"));
    d->reject();
}

// Stores that cannot be changed (the immutable flag stops the super-user
// too): Ctrl+D, 整理收藏夹 > 创建文件夹 and the Internet options' OK each tell
// the user why nothing was written, log it, and leave the bytes as they were.
TEST_F(MainWindowCommands, UnchangeableStoresAreReportedAndNothingIsWritten)
{
    AppGlobals& a = appGlobals();
    a.gErrorLog.setLogFile(dir.filePath(QStringLiteral("Error.Log")));
    a.gFavUseDefaultPath = 1;
    const QString favorites = dir.filePath(QStringLiteral("Favorites"));
    ASSERT_TRUE(QDir().mkpath(favorites));
    ASSERT_TRUE(shell::WriteInternetShortcut(favorites + QStringLiteral("/old.url"), QStringLiteral("http://127.0.0.1/")));
    favoriteTables().gFavoritePath = favorites;
    const QString mainKey = QStringLiteral("Software\\Microsoft\\Internet Explorer\\Main");
    qint32 written = 0;
    ASSERT_EQ(WriteRegValue(HKEY_CURRENT_USER, mainKey, QStringLiteral("Start Page"), 1,
                            QStringLiteral("http://127.0.0.1/old"), written),
              ERROR_SUCCESS);
    const QString registry = dir.filePath(QStringLiteral("registry"));
    const QByteArray hive = readFile(registry + QStringLiteral("/HKEY_CURRENT_USER.reg"));
    ASSERT_FALSE(hive.isEmpty());
    const QStringList favoritesBefore = QDir(favorites).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QByteArray shortcut = readFile(favorites + QStringLiteral("/old.url"));

    ScopedImmutable frozenFavorites(favorites);
    ScopedImmutable frozenRegistry(registry);
    if (!frozenFavorites.set || !frozenRegistry.set)
        GTEST_SKIP() << "the file system here has no immutable flag";
    const QString refused = qt_error_string(EPERM);
    QStringList told;
    ModalSequence answers(newFolderInOrganiser(QStringLiteral("新文件夹"), told, [](QWidget* shown) {
        // The dialog of Ctrl+D: its offered name is taken.
        if (auto* add = qobject_cast<QDialog*>(shown); add && add->findChild<QLineEdit*>(QStringLiteral("name")))
            add->accept();
    }));
    auto log = [&] { return codepage::fromAnsi(readFile(dir.filePath(QStringLiteral("Error.Log")))); };

    fromKey(34); // Ctrl+D
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("wo get an error...\n") + favorites)) << told[0].toStdString();
    // The user reads the reason in Chinese; the log keeps the system's.
    EXPECT_TRUE(told[0].endsWith(QStringLiteral("权限不足"))) << told[0].toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("AddToFavorite\t") + favorites)) << log().toStdString();
    EXPECT_TRUE(log().contains(refused)) << log().toStdString();

    told.clear();
    fromKey(43); // 整理收藏夹
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("无法创建文件夹：") + favorites)) << told[0].toStdString();
    EXPECT_TRUE(told[0].endsWith(QStringLiteral("权限不足"))) << told[0].toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("OrganizeFavorites\t无法创建文件夹"))) << log().toStdString();
    EXPECT_EQ(QDir(favorites).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), favoritesBefore);
    EXPECT_EQ(readFile(favorites + QStringLiteral("/old.url")), shortcut);

    told.clear();
    fromKey(45); // Internet 选项
    frmInternetOptions* d = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (d = main->findChild<frmInternetOptions*>()) && d->isVisible(); }));
    d->startPage()->setText(QStringLiteral("http://127.0.0.1/new"));
    d->accept();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("设置没有保存：主页："))) << told[0].toStdString();
    EXPECT_TRUE(d->isVisible()) << "the dialog stays open with what was typed";
    EXPECT_TRUE(log().contains(QStringLiteral("InternetOptions\t主页"))) << log().toStdString();
    EXPECT_EQ(readFile(registry + QStringLiteral("/HKEY_CURRENT_USER.reg")), hive);
    d->reject();
}

} // namespace
