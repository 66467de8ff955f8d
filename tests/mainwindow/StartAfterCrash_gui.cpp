// The start after a run that did not end cleanly keeps the last run's page
// lists as they were (the periodic save and the exit write nothing over
// them) until the user chose in the page manager what to reopen.
#include "favorites/mPageLists.h"
#include "MainWindowTestEnv.h"
#include "app/cINIFile.h"
#include "favorites/frmSpPageList.h"
#include "input/mGetMessage.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "platform/cmnctrl_views.h"
#include "program/mMain.h"
#include "support/QStringPrinter.h"
#include "support/Wait.h"

#include <QFileDialog>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class StartAfterCrash : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        beginMainWindowTest(dir, env);
        // The page manager makes the main window as a real start has it.
        InstallMainWindowMaker();
        config = dir.filePath(QStringLiteral("Config.dat"));
        ASSERT_TRUE(WritePageList(config, QString::fromLatin1(kOpenedPagesStream), lastOpened));
        ASSERT_TRUE(WritePageList(config, QString::fromLatin1(kClosedPagesStream), lastClosed));
        // The window opens the last run's pages itself.
        QFile ini(dir.filePath(QStringLiteral("tarnwick.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Unload]\r\nIsLoadLastPage=1\r\n");
    }
    void TearDown() override
    {
        endMainWindowTest(main);
        ReleasePageList(QString::fromLatin1(kOpenedPagesStream));
        ReleasePageList(QString::fromLatin1(kClosedPagesStream));
    }
    QList<SavedPage> stored(const char* stream) const
    {
        return ReadPageList(config, QString::fromLatin1(stream)).value_or(QList<SavedPage>{{"<none>", "<none>"}});
    }
    void startMainWindow(bool afterCrash)
    {
        // What the start does after a crash, before the page manager shows.
        if (afterCrash) {
            KeepPageList(QString::fromLatin1(kOpenedPagesStream));
            KeepPageList(QString::fromLatin1(kClosedPagesStream));
        }
        main = std::make_unique<MDIFrmMain>();
        main->MDIForm_Load(QString());
        main->show();
        ASSERT_TRUE(WaitFor([] { return mainGlobals().gPageCount == 2; }));
    }
    // Opens a page and closes it again: the recently closed list changes.
    void openAndClose()
    {
        bool back = false;
        const int slot = main->NewWebbrowser(QStringLiteral("about:blank#new"), nullptr, back, false, -1, false);
        ASSERT_GT(slot, 0);
        ASSERT_TRUE(WaitFor([&] {
            const auto& rec = mainGlobals().gPages[size_t(slot)];
            return rec && rec->webForm && rec->webForm->GetWebUrl() == QStringLiteral("about:blank#new");
        }));
        main->UnloadBrowser(slot);
    }

    QTemporaryDir dir;
    ScopedEnv env;
    std::unique_ptr<MDIFrmMain> main;
    QString config;
    const QList<SavedPage> lastOpened{{"A", "about:blank#a"}, {"B", "about:blank#b"}};
    const QList<SavedPage> lastClosed{{"Closed", "about:blank#closed"}};
};

TEST_F(StartAfterCrash, TheLastRunsListsStayUntilTheUserChose)
{
    startMainWindow(true);
    openAndClose();
    main->SavePageListsTick();
    EXPECT_EQ(stored(kOpenedPagesStream), lastOpened);
    EXPECT_EQ(stored(kClosedPagesStream), lastClosed);

    // The page manager's choice made: the lists are this run's again.
    EnsureMainWindow(false);
    main->SavePageListsTick();
    EXPECT_EQ(stored(kClosedPagesStream).size(), 1);
    EXPECT_EQ(stored(kClosedPagesStream).value(0).Url, QStringLiteral("about:blank#new"));
    EXPECT_EQ(stored(kOpenedPagesStream).size(), 2);
}

TEST_F(StartAfterCrash, TheExitKeepsThemToo)
{
    startMainWindow(true);
    openAndClose();
    main->gIsUnload = 1;
    main->close();
    main.reset();
    EXPECT_EQ(stored(kOpenedPagesStream), lastOpened);
    EXPECT_EQ(stored(kClosedPagesStream), lastClosed);
}

TEST_F(StartAfterCrash, ANormalStartSavesItsOwnLists)
{
    // IsLoadLastPage opens the last run's pages on a clean start too.
    startMainWindow(false);
    openAndClose();
    main->SavePageListsTick();
    EXPECT_EQ(stored(kClosedPagesStream).value(0).Url, QStringLiteral("about:blank#new"));
}

// The window as the crashed run left it: the page manager makes the main
// window maximised when it was maximised, else where it stood.
TEST_F(StartAfterCrash, ThePageManagersWindowIsPlacedAsTheCrashedRunLeftIt)
{
    struct Case {
        const char* name;
        bool maximised;
    };
    for (const Case& c : {Case{"maximised", true}, Case{"normal", false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WritePageList(config, QString::fromLatin1(kOpenedPagesStream), lastOpened));
        startMainWindow(false);
        const QRect placed(90, 110, 640, 480);
        if (c.maximised) {
            main->showMaximized();
            ASSERT_TRUE(WaitFor([&] { return main->isMaximized(); }));
        } else {
            main->showNormal();
            main->setGeometry(placed);
            ASSERT_TRUE(WaitFor([&] { return !main->isMaximized() && main->frameGeometry().size() == placed.size(); }));
        }
        // The save timer runs as the browser goes; then the run ends without
        // its shut-down.
        main->Tmr_saveclose_Timer();
        const QRect left = main->frameGeometry();
        main.reset();
        RemoveMessageHook();
        cINIFile ini;
        ini.IniFile = dir.filePath(QStringLiteral("tarnwick.ini"));
        EXPECT_EQ(ini.ReadInt(QStringLiteral("WindowState"), QStringLiteral("State"), -1), c.maximised ? 2 : 0);

        // The next start's page manager: the user chose pages there.
        KeepPageList(QString::fromLatin1(kOpenedPagesStream));
        EnsureMainWindow(true);
        main.reset(dynamic_cast<MDIFrmMain*>(mainGlobals().gMainForm));
        ASSERT_TRUE(main);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        EXPECT_EQ(main->isMaximized(), c.maximised);
        if (!c.maximised)
            EXPECT_EQ(main->geometry(), left);
        endMainWindowTest(main);
        RemoveMessageHook();
        beginMainWindowTest(dir, env);
    }
}

// The main window's keys in the page manager of a start after a crash:
// before the main window exists Ctrl+O there does nothing (there is no
// window to open a page in, and a key kept for later would act when the
// user no longer expects it); once a double-click on a row made the window,
// the page manager stays open and is the window's: Ctrl+O there opens the
// window's 打开 dialog.
TEST_F(StartAfterCrash, ThePageManagersKeysReachTheWindowOnceItExists)
{
    int dialogs = 0;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (d && d->isVisible()) {
            ++dialogs;
            d->reject();
        }
    });
    answer.start();

    KeepPageList(QString::fromLatin1(kOpenedPagesStream));
    KeepPageList(QString::fromLatin1(kClosedPagesStream));
    ShowDefaultPageManager(nullptr);
    QPointer<frmSpPageList> manager = DefaultPageManager();
    ASSERT_TRUE(manager);
    ASSERT_TRUE(QTest::qWaitForWindowActive(manager));
    CmnListView* list = manager->CurrentList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    const QPoint row = list->visualItemRect(list->topLevelItem(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == list; }));

    QTest::keyClick(list, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(mainGlobals().gMainForm, nullptr);
    EXPECT_TRUE(manager->isVisible());

    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
    ASSERT_TRUE(WaitFor([] { return mainGlobals().gMainForm != nullptr; })) << "the double-click makes the window";
    main.reset(dynamic_cast<MDIFrmMain*>(mainGlobals().gMainForm));
    ASSERT_TRUE(main);
    ASSERT_TRUE(manager && manager->isVisible());
    manager->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(manager));
    list->setFocus();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == list; }));
    QTest::keyClick(list, Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return dialogs == 1 && !QApplication::activeModalWidget(); }))
        << "Ctrl+O in the page manager after the window came";
    if (manager)
        manager->close();
}

} // namespace
