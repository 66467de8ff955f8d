// The page table of the real main window with real pages (offscreen).
#include "MainWindowTestEnv.h"

#include "app/AppGlobals.h"
#include "favorites/mPageLists.h"
#include "platform/webctl.h"
#include "mainwindow/MDIFrmMain.h"
#include "mainwindow/mWindowRequests.h"
#include "mainstate/MainGlobals.h"
#include "program/mMain.h"
#include "pagehost/cIEClassFactory.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "platform/webctl_WebBrowserControl.h"
#include "platform/instance.h"
#include "platform/menu.h"
#include "support/DialogDriver.h"
#include "support/HttpTestServer.h"
#include "support/ScopedEnv.h"
#include "support/Wait.h"
#include "uikit/cButtonBar.h"
#include "uikit/mWindowShow.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <future>
#include <gtest/gtest.h>

namespace {

class MainWindowPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        resetMainGlobals();
        appGlobals().gAppPath = dir.path() + QLatin1Char('/');
        // The shut-down writes the typed addresses: into this folder.
        env.set("CORVANE_REGISTRY_DIR", QFile::encodeName(dir.filePath(QStringLiteral("registry"))));
        env.set("CORVANE_FAVORITES_DIR", QFile::encodeName(dir.filePath(QStringLiteral("Favorites"))));
        main = std::make_unique<MDIFrmMain>();
        main->MDIForm_Load(QStringLiteral("about:blank"));
        main->resize(900, 600);
        main->show();
        ASSERT_TRUE(frontPageLoaded()) << "the first page did not load";
    }
    void TearDown() override
    {
        main->gIsUnload = 1;
        main->close();
        main.reset();
        resetMainGlobals();
    }
    int open(const QString& url)
    {
        bool back = false;
        return main->NewWebbrowser(url, nullptr, back, false, -1, false);
    }
    static QString pageUrl(int slot)
    {
        const auto& rec = mainGlobals().gPages[size_t(slot)];
        return rec && rec->webForm ? rec->webForm->GetWebUrl() : QString();
    }
    QTemporaryDir dir;
    ScopedEnv env;
    std::unique_ptr<MDIFrmMain> main;
};

TEST_F(MainWindowPages, SlotsTabsAndTheNextPage)
{
    MainGlobals& g = mainGlobals();
    ASSERT_EQ(g.gPageCount, 1);
    const int s2 = open("about:blank#2");
    const int s3 = open("about:blank#3");
    EXPECT_EQ(s2, 2);
    EXPECT_EQ(s3, 3);
    EXPECT_EQ(g.gPageCount, 3);
    EXPECT_EQ(main->TabBar()->count(), 3);
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == s3; }));

    // A hole left by a closed page is taken by the next page; nothing is
    // renumbered.
    main->UnloadBrowser(2);
    EXPECT_EQ(g.gPageCount, 2);
    EXPECT_FALSE(g.gPages[2]);
    EXPECT_EQ(main->PositionOfSlot(3), 2);
    EXPECT_EQ(open("about:blank#again"), 2);

    // CloseIndex 1: the rightmost tab follows a closed current page.
    g.gTabCloseIndex = 1;
    main->SwitchTabs(1, 0);
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == 1; }));
    main->UnloadBrowser(1);
    EXPECT_TRUE(WaitFor([&] { return g.gActivePage == main->SlotAtPosition(2); }));

    // Closing the last page leaves one fresh blank page.
    main->unloadBrowsers(3, 2); // nothing
    EXPECT_EQ(g.gPageCount, 2);
    main->UnloadBrowser(main->SlotAtPosition(1));
    main->UnloadBrowser(main->SlotAtPosition(1));
    EXPECT_EQ(g.gPageCount, 1);
    ASSERT_TRUE(g.gPages[1] || g.gPages[2] || g.gPages[3]);
}

TEST_F(MainWindowPages, CloseIndexZeroBringsBackThePageActiveBefore)
{
    MainGlobals& g = mainGlobals();
    open("about:blank#2");
    open("about:blank#3");
    main->SwitchTabs(1, 0);
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == 1; }));
    main->SwitchTabs(3, 0);
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == 3; }));
    g.gTabCloseIndex = 0;
    main->UnloadBrowser(3);
    EXPECT_TRUE(WaitFor([&] { return g.gActivePage == 1; }));
}

TEST_F(MainWindowPages, TypedAddressesAndCaption)
{
    MainGlobals& g = mainGlobals();
    QString title = QStringLiteral("  标题  ");
    main->ChangeCaption(title);
    EXPECT_EQ(main->windowTitle(), QStringLiteral("标题 - 澜钧浏览器"));
    QString none;
    main->ChangeCaption(none);
    EXPECT_EQ(main->windowTitle(), QStringLiteral("澜钧浏览器"));

    // With a blank current page a new-page request reuses it.
    bool newtab = true;
    QString url = QStringLiteral("about:blank#x");
    ASSERT_TRUE(WaitFor([&] { return pageUrl(1) == QStringLiteral("about:blank"); }));
    main->OpenAddressUrl(newtab, true, url);
    EXPECT_EQ(g.gPageCount, 1);
    EXPECT_EQ(g.gAddressHistory.value(0), QStringLiteral("about:blank#x"));
    // The box is not overwritten while the user edits it for the current
    // page; text typed for another page is.
    g.gAddressEditing = true;
    g.gAddressEditingPage = g.gActivePage;
    main->LocationURLText(QStringLiteral("http://other/"));
    EXPECT_NE(main->cmbAdd()->currentText(), QStringLiteral("http://other/"));
    g.gAddressEditingPage = g.gActivePage + 1;
    main->LocationURLText(QStringLiteral("http://third/"));
    EXPECT_EQ(main->cmbAdd()->currentText(), QStringLiteral("http://third/"));
    EXPECT_FALSE(g.gAddressEditing);
    main->LocationURLText(QStringLiteral("http://other/"));
    EXPECT_EQ(main->cmbAdd()->currentText(), QStringLiteral("http://other/"));
}

// An address typed while the blank page is still loading goes into that
// page, and the page then has the typed address: the next typed address with
// a new page asked for opens a new page instead of replacing it.
TEST_F(MainWindowPages, AnAddressTypedIntoALoadingBlankPageBecomesItsAddress)
{
    HttpTestServer server;
    ASSERT_TRUE(server.start());
    MainGlobals& g = mainGlobals();
    ASSERT_TRUE(WaitFor([&] { return pageUrl(1) == QStringLiteral("about:blank"); }));
    frmBrowser* blank = g.gPages[1]->webForm;
    QString first = server.url(QStringLiteral("/page/first")).toString();
    QObject::connect(blank->webMe(), &webctl::WebBrowserControl::ProgressChange, blank, [&] {
        bool newtab = true;
        main->OpenAddressUrl(newtab, false, first);
    }, Qt::SingleShotConnection);
    blank->Navigate(QStringLiteral("about:blank"));
    ASSERT_TRUE(WaitFor([&] { return blank->webMe()->LocationURL() == first && !blank->webMe()->Busy(); }, 20000));
    EXPECT_EQ(g.gPageCount, 1);
    EXPECT_TRUE(WaitFor([&] { return pageUrl(1) == first; }, 20000)) << pageUrl(1).toStdString();
    EXPECT_EQ(main->cmbAdd()->currentText().toStdString(), first.toStdString());

    bool newtab = true;
    QString second = server.url(QStringLiteral("/page/second")).toString();
    main->OpenAddressUrl(newtab, false, second);
    EXPECT_EQ(g.gPageCount, 2);
    EXPECT_EQ(blank->webMe()->RequestedURL().toStdString(), first.toStdString());
}

TEST_F(MainWindowPages, TabsFollowTheWidthOfTheStrip)
{
    // Pages opened while the window was not yet shown fit once it is.
    EXPECT_TRUE(WaitFor([&] { return main->TabButtonWidth() == 160; })) << main->TabButtonWidth();
    for (int i = 2; i <= 10; ++i)
        open(QStringLiteral("about:blank#%1").arg(i));
    const int narrow = main->TabButtonWidth();
    EXPECT_LT(narrow, 160);
    main->resize(1800, 600);
    EXPECT_TRUE(WaitFor([&] { return main->TabButtonWidth() > narrow; })) << main->TabButtonWidth();
}

TEST_F(MainWindowPages, EnterOnAnEmptyOrUnusableAddressChangesNothingAndIsLogged)
{
    MainGlobals& g = mainGlobals();
    ASSERT_TRUE(WaitFor([&] { return pageUrl(1) == QStringLiteral("about:blank"); }));
    appGlobals().gErrorLog.setLogFile(dir.filePath(QStringLiteral("Error.Log")));
    QLineEdit* edit = main->cmbAdd()->lineEdit();
    webctl::WebBrowserControl* control = g.gPages[1]->webForm->webMe();
    QStringList navigations;
    QObject::connect(control, &webctl::WebBrowserControl::BeforeNavigate2, main.get(),
                     [&navigations](webctl::WebBrowserControl*, const QString& url, int, const QString&,
                                    const QByteArray&, const QString&, bool&) { navigations << url; });
    // Nothing typed: no "www..com" is made of it.
    edit->setText(QStringLiteral("   "));
    QTest::keyClick(edit, Qt::Key_Return);
    // Text the engine cannot take as an address: the page stays, the
    // failure goes to the error log, the window goes on.
    edit->setText(QStringLiteral("www..net"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(g.gPageCount, 1);
    // The next address typed is the first the page goes to.
    HttpTestServer server;
    ASSERT_TRUE(server.start());
    const QString after = server.url(QStringLiteral("/page/after")).toString();
    edit->setText(after);
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return pageUrl(1) == after; })) << pageUrl(1).toStdString();
    ASSERT_FALSE(navigations.isEmpty());
    EXPECT_EQ(navigations.first(), after);
    QFile log(dir.filePath(QStringLiteral("Error.Log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("cmbAdd_KeyDown")) << text.toStdString();
    EXPECT_FALSE(text.contains("www..com")) << text.toStdString();
}

TEST_F(MainWindowPages, PageWindowsFromTheCurrentOneDownTheWindowOrder)
{
    MainGlobals& g = mainGlobals();
    open("about:blank#2");
    open("about:blank#3");
    main->SwitchTabs(1, 0);
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == 1; }));
    QList<int> order;
    for (QMdiSubWindow* w : main->ListPageWindows())
        order.append(qobject_cast<frmBrowser*>(w->widget())->tagIndex);
    EXPECT_EQ(order, (QList<int>{1, 3, 2}));
    // Closed without a page to follow: nothing is listed.
    main->unloadBrowsers(1, 3);
    EXPECT_TRUE(main->ListPageWindows().isEmpty());
}

TEST_F(MainWindowPages, AutomationClientsGetTheBlankPageOrANewOne)
{
    MainGlobals& g = mainGlobals();
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == 1 && pageUrl(1) == QStringLiteral("about:blank"); }));
    QTemporaryDir endpoint;
    env.set("CORVANE_INSTANCE_ENDPOINT", QFile::encodeName(endpoint.filePath(QStringLiteral("e"))));
    instance::InstanceServer server;
    ASSERT_TRUE(server.Listen());
    RegisterIEClassFactory(server);
    // Giving a page runs no event loop of its own: what waits in the queue
    // meanwhile (another client's request, a close request, a hand-over)
    // runs after it, never in the middle of it.
    const auto give = server.ApplicationObjectHandler;
    int ranInside = 0;
    server.ApplicationObjectHandler = [&] {
        auto waiting = std::make_shared<bool>(true);
        QTimer::singleShot(0, &server, [waiting] { *waiting = false; });
        const int page = give();
        ranInside += *waiting ? 0 : 1;
        return page;
    };
    // A blocking client on another thread while this thread serves.
    auto call = [](auto f) {
        auto future = std::async(std::launch::async, f);
        while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return future.get();
    };

    // The active page is blank: it is handed out and nothing opens.
    EXPECT_EQ(call([] { return instance::client::RequestApplicationObject(); }), 1);
    EXPECT_EQ(g.gPageCount, 1);
    const QString address = QStringLiteral("data:text/html,<title>client</title>c");
    EXPECT_TRUE(call([&] { return instance::client::Navigate(1, address); }));
    ASSERT_TRUE(WaitFor([&] { return pageUrl(1).startsWith(QStringLiteral("data:")); }));

    // Otherwise a new page at the end of the strip.
    open(QStringLiteral("about:blank#2"));
    main->SwitchTabs(1, 0);
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == 1; }));
    const int slot = call([] { return instance::client::RequestApplicationObject(); });
    EXPECT_EQ(slot, 3);
    EXPECT_EQ(g.gPageCount, 3);
    EXPECT_EQ(main->PositionOfSlot(slot), 3);
    EXPECT_EQ(ranInside, 0);

    // Revoked at shut-down: no client is served.
    RevokeIEClassFactory();
    EXPECT_EQ(call([] { return instance::client::RequestApplicationObject(); }), -1);
    EXPECT_EQ(g.gPageCount, 3);
}

TEST_F(MainWindowPages, TheSixtyFirstPageIsRefusedWithTheLimitMessage)
{
    MainGlobals& g = mainGlobals();
    for (int i = 2; i <= kMaxPages; ++i)
        ASSERT_EQ(open(QStringLiteral("about:blank#%1").arg(i)), i);
    ASSERT_EQ(g.gPageCount, kMaxPages);

    QString shown;
    answerNextModal<QMessageBox>([&](QMessageBox* box) {
        shown = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(open(QStringLiteral("about:blank#61")), 0);
    EXPECT_EQ(shown, QStringLiteral("为了不影响您电脑运行，程序限制打开 60\r\n 个页面，您可以关闭几个页面再浏览。"));
    EXPECT_EQ(g.gPageCount, kMaxPages);
    EXPECT_EQ(main->TabBar()->count(), kMaxPages);

    // A closed page frees its slot for the next one.
    main->UnloadBrowser(17);
    EXPECT_EQ(open(QStringLiteral("about:blank#again")), 17);
}

TEST_F(MainWindowPages, AHandedOverLineOpensInANewPageWithoutItsQuotes)
{
    MainGlobals& g = mainGlobals();
    // The current page is not blank, so the line gets a page of its own.
    open(QStringLiteral("data:text/html,<title>x</title>x"));
    ASSERT_TRUE(WaitFor([&] { return pageUrl(g.gActivePage).startsWith(QStringLiteral("data:")); }));
    const int before = g.gPageCount;
    main->MDIForm_LinkExecute(QString());
    EXPECT_EQ(g.gPageCount, before);
    const QString path = dir.filePath(QStringLiteral("文档/页 一.html"));
    main->MDIForm_LinkExecute(QLatin1Char('"') + path + QLatin1Char('"'));
    EXPECT_EQ(g.gPageCount, before + 1);
    EXPECT_TRUE(WaitFor([&] { return pageUrl(g.gActivePage) == QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); }))
        << pageUrl(g.gActivePage).toStdString();
}

TEST(BringWindowForward, AMinimisedMaximisedWindowComesBackMaximised)
{
    QWidget w;
    w.showMaximized();
    w.setWindowState(w.windowState() | Qt::WindowMinimized);
    ASSERT_TRUE(w.isMinimized());
    BringWindowForward(w, StateToShowIn(w.windowState(), false, std::nullopt));
    EXPECT_FALSE(w.isMinimized());
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
}

TEST_F(MainWindowPages, APageStillLoadingIsSavedWithTheAddressItLoads)
{
    // A server that takes the connection and never answers: the page's
    // first address never arrives.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("http://127.0.0.1:%1/slow.html").arg(silent.serverPort());
    const int slot = open(address);
    ASSERT_TRUE(WaitFor([&] { return silent.hasPendingConnections(); })) << mainGlobals().gPages[size_t(slot)]->webForm->webMe()->LocationURL().toStdString();
    ASSERT_TRUE(pageUrl(slot).isEmpty());
    main->SaveOpenedPages();
    const auto saved = ReadPageList(dir.filePath(QStringLiteral("Config.dat")), QString::fromLatin1(kOpenedPagesStream));
    ASSERT_TRUE(saved.has_value());
    QStringList urls;
    for (const SavedPage& p : *saved)
        urls.append(p.Url);
    EXPECT_EQ(urls, (QStringList{QStringLiteral("about:blank"), address}));
}

// A close request that arrives while a dialog or a pop-up menu of the window
// waits for the user (the page-limit message, a page's menu) closes it
// first, and the window once its loop has returned. A box that turns its
// close away (no button stands for Cancel) is taken down: the close never
// gives up.
TEST(CloseMainWindowWithoutQuestion, ADialogOrAMenuOpenOverTheWindowIsClosedFirst)
{
    enum class Open { Box, Menu, StubbornBox };
    for (const Open open : {Open::Box, Open::Menu, Open::StubbornBox}) {
        const bool menu = open == Open::Menu;
        QTemporaryDir dir;
        ScopedEnv env;
        env.set("CORVANE_REGISTRY_DIR", QFile::encodeName(dir.filePath(QStringLiteral("registry"))));
        env.set("CORVANE_FAVORITES_DIR", QFile::encodeName(dir.filePath(QStringLiteral("Favorites"))));
        resetMainGlobals();
        appGlobals().gAppPath = dir.path() + QLatin1Char('/');
        auto* main = new MDIFrmMain;
        main->setAttribute(Qt::WA_DeleteOnClose);
        main->MDIForm_Load(QStringLiteral("about:blank"));
        main->show();
        QPointer<MDIFrmMain> alive(main);
        QTimer::singleShot(200, main, [main] { CloseMainWindowWithoutQuestion(*main); });
        if (menu) {
            const HMENU popup = CreatePopupMenu();
            AppendMenuW(popup, MF_STRING, 1, QStringLiteral("x"));
            // Left open by the request, the test closes it itself after a
            // while, so that it never hangs.
            bool leftOpen = false;
            QTimer rescue;
            rescue.setSingleShot(true);
            QObject::connect(&rescue, &QTimer::timeout, [&] {
                leftOpen = true;
                EndMenu();
            });
            rescue.start(10000);
            EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 100, 100, main), 0);
            EXPECT_FALSE(leftOpen);
            DestroyMenu(popup);
        } else if (open == Open::Box) {
            QMessageBox::information(main, QStringLiteral("澜钧浏览器"), QStringLiteral("x"));
        } else {
            QMessageBox box(QMessageBox::Question, QStringLiteral("澜钧浏览器"), QStringLiteral("x"),
                            QMessageBox::NoButton, main);
            box.addButton(QStringLiteral("A"), QMessageBox::AcceptRole);
            box.addButton(QStringLiteral("B"), QMessageBox::AcceptRole);
            // Left open by the request, the test takes it down after a while.
            QTimer rescue;
            rescue.setSingleShot(true);
            bool leftOpen = false;
            QObject::connect(&rescue, &QTimer::timeout, [&] {
                leftOpen = true;
                box.done(0);
            });
            rescue.start(10000);
            box.exec();
            EXPECT_FALSE(leftOpen);
        }
        EXPECT_TRUE(WaitFor([&] { return alive.isNull(); })) << int(open);
        resetMainGlobals();
        // The close refused the pages' boxes for the rest of the run.
        EXPECT_TRUE(webctl::PageBoxesRefused());
        webctl::SetPageBoxesRefused(false);
    }
}

// A second start's hand-over that is waiting when the window begins to load
// is not acted on in the window half made: it opens its page once the load
// is done, after the start page.
TEST(MainWindowLoad, AHandOverWaitsUntilTheWindowIsLoaded)
{
    QTemporaryDir dir;
    ScopedEnv env;
    env.set("CORVANE_REGISTRY_DIR", QFile::encodeName(dir.filePath(QStringLiteral("registry"))));
    env.set("CORVANE_FAVORITES_DIR", QFile::encodeName(dir.filePath(QStringLiteral("Favorites"))));
    resetMainGlobals();
    appGlobals().gAppPath = dir.path() + QLatin1Char('/');
    {
        MDIFrmMain main;
        const QString handedOver = QStringLiteral("about:blank#handed-over");
        bool actedWhileLoading = false;
        // What the endpoint does with a hand-over, from the event loop.
        QTimer::singleShot(0, &main, [&] {
            actedWhileLoading = !main.IsLoaded();
            main.MDIForm_LinkExecute(handedOver);
        });
        main.MDIForm_Load(QStringLiteral("about:blank"));
        EXPECT_FALSE(actedWhileLoading);
        EXPECT_EQ(mainGlobals().gPageCount, 1);
        ASSERT_TRUE(WaitFor([&] { return mainGlobals().gPageCount == 2; }));
        QStringList addresses;
        for (int slot = 1; slot <= kMaxPages; ++slot)
            if (const auto& entry = mainGlobals().gPages[size_t(slot)]; entry && entry->webForm)
                addresses << entry->webForm->PageAddress();
        EXPECT_EQ(addresses, (QStringList{QStringLiteral("about:blank"), handedOver}));
        main.gIsUnload = 1;
        main.close();
    }
    resetMainGlobals();
}

// The last run left one page more than the window may open: the one too many
// is refused with the limit message while the window loads, and that message
// waits for the user in a loop of its own. A hand-over that comes meanwhile
// is acted on once the load is done (here it meets the limit too, and is told
// so then), never in the window half made.
TEST(MainWindowLoad, AHandOverDuringAMessageOfTheLoadWaitsUntilTheLoadIsDone)
{
    QTemporaryDir dir;
    ScopedEnv env;
    beginMainWindowTest(dir, env);
    QList<SavedPage> last;
    for (int i = 1; i <= kMaxPages + 1; ++i)
        last.append({QStringLiteral("P%1").arg(i), QStringLiteral("about:blank#%1").arg(i)});
    ASSERT_TRUE(WritePageList(dir.filePath(QStringLiteral("Config.dat")), QString::fromLatin1(kOpenedPagesStream), last));
    QFile ini(dir.filePath(QStringLiteral("tarnwick.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Unload]\r\nIsLoadLastPage=1\r\n");
    ini.close();

    auto main = std::make_unique<MDIFrmMain>();
    QList<bool> loadedAtMessage;
    ModalSequence answers([&](QWidget* shown) {
        const QPointer<QMessageBox> box(qobject_cast<QMessageBox*>(shown));
        if (!box)
            return;
        loadedAtMessage.append(main->IsLoaded());
        if (loadedAtMessage.size() > 1) {
            box->accept();
            return;
        }
        // What the endpoint does with a hand-over, from the event loop (here
        // the message's); the message is answered after it.
        QTimer::singleShot(0, main.get(), [&main, box] {
            main->MDIForm_LinkExecute(QStringLiteral("about:blank#handed-over"));
            if (box)
                box->accept();
        });
    });
    main->MDIForm_Load(QString());
    ASSERT_TRUE(WaitFor([&] { return loadedAtMessage.size() == 2; }));
    EXPECT_EQ(loadedAtMessage, (QList<bool>{false, true}));
    EXPECT_EQ(mainGlobals().gPageCount, kMaxPages);
    endMainWindowTest(main);
}

// After the load the address box takes the keyboard only when the page in
// front is blank, also while that page is still on its way.
TEST(MainWindowLoad, TheBoxHasTheFocusOnlyOverABlankPage)
{
    QTcpServer silent; // answers nothing: the page stays on its way
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const struct {
        QString commandLine;
        bool boxFocused;
    } cases[] = {
        {QStringLiteral("about:blank"), true},
        {QStringLiteral("http://127.0.0.1:%1/slow.html").arg(silent.serverPort()), false},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        ScopedEnv env;
        env.set("CORVANE_REGISTRY_DIR", QFile::encodeName(dir.filePath(QStringLiteral("registry"))));
        env.set("CORVANE_FAVORITES_DIR", QFile::encodeName(dir.filePath(QStringLiteral("Favorites"))));
        resetMainGlobals();
        appGlobals().gAppPath = dir.path() + QLatin1Char('/');
        {
            MDIFrmMain main;
            main.MDIForm_Load(c.commandLine);
            QWidget* focus = main.focusWidget();
            const bool inBox = focus && (focus == main.cmbAdd() || focus == main.cmbAdd()->lineEdit());
            EXPECT_EQ(inBox, c.boxFocused) << c.commandLine.toStdString();
            main.gIsUnload = 1;
            main.close();
        }
        resetMainGlobals();
    }
}

} // namespace
