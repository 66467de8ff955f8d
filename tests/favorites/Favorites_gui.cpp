// The favourites as the user works them (Xvfb): the Favourites menu opened
// from the menu bar, a link chosen (the page opens and climbs into
// "最近访问"), a folder's submenu read when it first opens, and the current
// page added to the favourites and found in the menu and in the tree.
#include "mainwindow/BarsFixture.h"

#include "favorites/cMoreFavorites.h"
#include "favorites/cTvwFavorite.h"
#include "favorites/mFavorites.h"
#include "input/mGetMessage.h"
#include "pagehost/ShellSettings.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "platform/cmnctrl_toolbar.h"
#include "platform/cmnctrl_views.h"
#include "platform/shell.h"
#include "support/DialogDriver.h"
#include "support/HangGuard.h"
#include "support/HttpTestServer.h"
#include "support/Immutable.h"
#include "support/MenuScript.h"
#include "support/TempHome.h"
#include "support/Wait.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cPopMenu.h"
#include "uikit/mStartupMenus.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <sys/stat.h>

namespace {

class FavoritesGui : public BarsFixture {
protected:
    void SetUp() override
    {
        BarsFixture::SetUp();
        ASSERT_TRUE(server.start());
        server.setPage("/fav", "<html><head><title>Fav Page</title></head><body>favourite</body></html>");
        server.setPage("/inner", "<html><head><title>Inner</title></head><body>inner</body></html>");
        favorites = dir.filePath(QStringLiteral("Favorites"));
        QDir().mkpath(favorites + QStringLiteral("/Folder"));
        shell::WriteInternetShortcut(favorites + QStringLiteral("/Local.url"), server.url(QStringLiteral("/fav")).toString());
        shell::WriteInternetShortcut(favorites + QStringLiteral("/Folder/inner.url"),
                                     server.url(QStringLiteral("/inner")).toString());
        CreateFavoritePopupMenus();
    }
    MDIFrmMain& openActiveWindow()
    {
        MDIFrmMain& w = openWindow();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.windowHandle()));
        EXPECT_TRUE(WaitFor([&] { return bar() && bar()->isVisible() && bar()->GetButtonRect(102).Right > 0; }));
        return w;
    }
    CmnToolbar* bar() const { return main ? main->TbrMainMenu() : nullptr; }
    QPoint buttonCenter(int id) const
    {
        const CmnRect r = bar()->GetButtonRect(id);
        return bar()->mapTo(main.get(), QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    }
    static HMENU favMenu() { return GetSubMenu(uikitGlobals().gMainMenu, 2); }
    static QWidget* popup() { return QApplication::activePopupWidget(); }
    static bool popupIs(HMENU menu) { return popup() && popup() == MenuWidget(menu); }
    static int positionOf(HMENU menu, const QString& text)
    {
        for (int pos = 0; pos < GetMenuItemCount(menu); ++pos) {
            QString s;
            GetMenuStringW(menu, UINT(pos), &s, 1024, MF_BYPOSITION);
            if (s == text)
                return pos;
        }
        return -1;
    }
    static void clickItem(HMENU menu, int pos)
    {
        QMenu* v = MenuWidget(menu);
        QTest::mouseClick(v->windowHandle(), Qt::LeftButton, {}, v->actionGeometry(v->actions().at(pos)).center());
    }
    QWindow* win() const { return main->windowHandle(); }
    static QString currentUrl()
    {
        const MainGlobals& g = mainGlobals();
        const auto& slot = g.gPages[size_t(g.gActivePage)];
        return slot && slot->webForm ? slot->webForm->GetWebUrl() : QString();
    }
    bool treeHolds(const QString& text) const
    {
        CmnTreeView* tree = main->TvwFav();
        for (qintptr i = tree->GetRelatedItem(CmnTreeView::TVGN_ROOT, 0); i; i = tree->GetRelatedItem(CmnTreeView::TVGN_NEXT, i))
            if (tree->GetItemText(i) == text)
                return true;
        return false;
    }

    HttpTestServer server;
    QString favorites;
};

} // namespace

TEST_F(FavoritesGui, ChooseALinkFromTheMenuAndOpenAFolder)
{
    MDIFrmMain& w = openActiveWindow();
    MainGlobals& g = mainGlobals();
    ASSERT_EQ(g.gPageCount, 1);
    ASSERT_TRUE(WaitFor([&] { return currentUrl() == QStringLiteral("about:blank"); }, 20000));
    // The Favourites menu's own level is read when it first opens.
    EXPECT_EQ(GetMenuItemCount(favMenu()), kFavKeptItems);
    int local = -1, folder = -1;
    HMENU folderMenu = 0;
    Script s;
    s.add("click Favourites", [] { return true; }, [&] { QTest::mouseClick(win(), Qt::LeftButton, {}, buttonCenter(102)); });
    s.add("menu open", [&] { return popupIs(favMenu()); }, [&] {
        local = positionOf(favMenu(), QStringLiteral("Local"));
        folder = positionOf(favMenu(), QStringLiteral("Folder"));
        folderMenu = GetSubMenu(favMenu(), folder);
        EXPECT_EQ(folder, kFavKeptItems);
        EXPECT_EQ(local, kFavKeptItems + 1);
        EXPECT_EQ(GetMenuItemCount(folderMenu), 0); // not read yet
        clickItem(favMenu(), folder);
    });
    s.add("folder open and read", [&] { return popupIs(folderMenu) && positionOf(folderMenu, QStringLiteral("inner")) == 0; },
          [&] { clickItem(favMenu(), local); });
    s.add("menu closed", [&] { return !popup() && !w.MenuBarOpen(); });
    QString stuck;
    ASSERT_TRUE(s.run(&stuck)) << stuck.toStdString();
    // The blank page took the link; the visit entered "最近访问".
    EXPECT_TRUE(WaitFor([&] { return server.wasRequested("/fav"); }, 20000));
    EXPECT_EQ(g.gPageCount, 1);
    EXPECT_TRUE(WaitFor([&] { return currentUrl() == server.url(QStringLiteral("/fav")).toString(); }, 20000));
    const HMENU recent = uikitGlobals().gRecentVisitMenu->hwnd();
    EXPECT_EQ(positionOf(recent, QStringLiteral("Local")), 0);
    EXPECT_EQ(GetMenuItemID(recent, 0), 201u);
    // The folder read from its submenu is read in the tree too.
    const FavoriteTables& t = favoriteTables();
    ASSERT_GE(t.gFavFolderCount, 1);
    EXPECT_TRUE(t.gFavFolders[1].Enumerated);
    EXPECT_NE(w.TvwFav()->GetRelatedItem(CmnTreeView::TVGN_CHILD, t.gFavFolders[1].TreeNode), 0);
}

TEST_F(FavoritesGui, AddTheCurrentPageAndFindItInTheMenuAndTheTree)
{
    MDIFrmMain& w = openActiveWindow();
    MainGlobals& g = mainGlobals();
    g.gPages[size_t(g.gActivePage)]->webForm->Navigate(server.url(QStringLiteral("/fav")).toString());
    ASSERT_TRUE(WaitFor([&] { return g.gPages[size_t(g.gActivePage)]->webForm->GetWebTitle() == QStringLiteral("Fav Page"); }, 20000));
    // The add dialog: its name is the page title; OK.
    answerNextModal<QDialog>([](QDialog* d) {
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("name"));
        if (name && name->text() == QStringLiteral("Fav Page"))
            d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    Script s;
    s.add("click Favourites", [] { return true; }, [&] { QTest::mouseClick(win(), Qt::LeftButton, {}, buttonCenter(102)); });
    s.add("menu open", [&] { return popupIs(favMenu()); }, [&] { clickItem(favMenu(), 0); }); // 添加到收藏夹
    s.add("added", [&] { return QFileInfo::exists(favorites + QStringLiteral("/Fav Page.url")); });
    QString stuck;
    ASSERT_TRUE(s.run(&stuck)) << stuck.toStdString();
    // The refresh after the addition reads the root again when it is next
    // shown: the side panel here.
    w.setShowFavorite(84);
    EXPECT_GE(positionOf(favMenu(), QStringLiteral("Fav Page")), kFavKeptItems);
    EXPECT_EQ(shell::ReadInternetShortcut(favorites + QStringLiteral("/Fav Page.url")), server.url(QStringLiteral("/fav")).toString());
    EXPECT_TRUE(treeHolds(QStringLiteral("Fav Page")));
    EXPECT_TRUE(treeHolds(QStringLiteral("Local")));
    // Chosen from the menu again while a page is shown: a new page right
    // after the current one.
    const int pos = positionOf(favMenu(), QStringLiteral("Fav Page"));
    appGlobals().gLastMenuSelect = favMenu();
    w.SubCls_WM_COMMAND(GetMenuItemID(favMenu(), pos));
    EXPECT_EQ(g.gPageCount, 2);
}

// Ctrl+D and Enter in the page where a FIFO bears the page's name in the
// favourites folder: the add dialog refuses the name with the reason in a
// box and stays (nothing waits on the FIFO, nothing is written), Esc
// leaves it, and the window goes on answering keys. A favourite chosen from
// the menu whose file cannot be read is told and opens nothing.
TEST_F(FavoritesGui, CtrlDWhereAFifoBearsThePagesNameIsRefusedAndTheWindowAnswers)
{
    MDIFrmMain& w = openActiveWindow();
    MainGlobals& g = mainGlobals();
    frmBrowser* page = g.gPages[size_t(g.gActivePage)]->webForm;
    page->Navigate(server.url(QStringLiteral("/fav")).toString());
    ASSERT_TRUE(WaitFor([&] { return page->GetWebTitle() == QStringLiteral("Fav Page"); }, 20000));
    const QString fifo = favorites + QStringLiteral("/Fav Page.url");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    InstallMessageHook();
    const auto input = [&] { return page->webMe()->InputWidget(); };
    ASSERT_TRUE(ClickUntil(input, QPoint(300, 100), [&] { return input()->hasFocus(); }));

    QStringList told;
    bool dialogStayed = false;
    QPointer<QDialog> add;
    bool addSeen = false;
    ModalSequence answers([&](QWidget* shown) {
        if (auto* box = qobject_cast<QMessageBox*>(shown)) {
            told << box->windowTitle() + QLatin1Char('|') + box->text();
            QMetaObject::invokeMethod(box, [box] { QTest::keyClick(box, Qt::Key_Escape); }, Qt::QueuedConnection);
            return;
        }
        add = qobject_cast<QDialog*>(shown);
        if (!add || !add->findChild<QLineEdit*>(QStringLiteral("name")))
            return;
        addSeen = true;
        // Enter in the dialog (its offered name, the page's title); queued,
        // so that the box it opens is answered in its own loop.
        QLineEdit* name = add->findChild<QLineEdit*>(QStringLiteral("name"));
        QMetaObject::invokeMethod(add, [name] { QTest::keyClick(name, Qt::Key_Return); }, Qt::QueuedConnection);
        // Once the box is gone the dialog is in front again: Esc.
        auto* poll = new QTimer(add);
        QObject::connect(poll, &QTimer::timeout, add, [&, poll, name] {
            if (told.isEmpty() || QApplication::activeModalWidget() != add)
                return;
            poll->stop();
            dialogStayed = add->isVisible();
            QTest::keyClick(name, Qt::Key_Escape);
        });
        poll->start(20);
    });
    {
        HangGuard guard("Ctrl+D with a FIFO under the page's name", 60);
        // Ctrl+D in the page; when the key does not reach the window's
        // table here, the command the key stands for.
        QTest::keyClick(input(), Qt::Key_D, Qt::ControlModifier);
        if (!addSeen)
            w.SubCls_WM_COMMAND(MAKELONG(UINT(34), 1));
        ASSERT_TRUE(WaitFor([&] { return addSeen && (!add || !add->isVisible()); }, 20000))
            << "the add dialog never came or never closed";
    }
    ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("添加到收藏夹|"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(fifo) && told[0].contains(QStringLiteral("命名管道"))) << told[0].toStdString();
    EXPECT_TRUE(dialogStayed);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(QDir(favorites).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("Fav Page.url"), QStringLiteral("Folder"), QStringLiteral("Local.url")}));

    // The window answers: Ctrl+B opens a new page.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.windowHandle()));
    const int pages = g.gPageCount;
    ASSERT_TRUE(ClickUntil(input, QPoint(300, 100), [&] { return input()->hasFocus(); }));
    QTest::keyClick(input(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return g.gPageCount == pages + 1; }));

    // A favourite that is a link to a device, chosen from the Favourites
    // menu: told, nothing opens.
    const QString zero = favorites + QStringLiteral("/Zero.url");
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(zero).constData()), 0);
    told.clear();
    w.RefreshFavorite(1);
    EnumerateFavFolder(0);
    const int pos = positionOf(favMenu(), QStringLiteral("Zero"));
    ASSERT_GE(pos, kFavKeptItems);
    const int before = g.gPageCount;
    appGlobals().gLastMenuSelect = favMenu();
    {
        HangGuard guard("a link to a device chosen from the Favourites menu");
        w.SubCls_WM_COMMAND(GetMenuItemID(favMenu(), pos));
    }
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(shellSettings().gAppTitle + QLatin1Char('|'))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(zero) && told[0].contains(QStringLiteral("设备"))) << told[0].toStdString();
    EXPECT_EQ(g.gPageCount, before);
    RemoveMessageHook();
}

TEST_F(FavoritesGui, RightClickOnALinkOffersItsMenuAndOpensItInANewPage)
{
    MDIFrmMain& w = openActiveWindow();
    MainGlobals& g = mainGlobals();
    ASSERT_TRUE(WaitFor([&] { return currentUrl() == QStringLiteral("about:blank"); }, 20000));
    int local = -1;
    const HMENU linkMenu = uikitGlobals().gFavLinkMenu->hwnd();
    auto center = [](HMENU menu, int pos) {
        QMenu* v = MenuWidget(menu);
        return v->actionGeometry(v->actions().at(pos)).center();
    };
    Script s;
    s.add("click Favourites", [] { return true; }, [&] { QTest::mouseClick(win(), Qt::LeftButton, {}, buttonCenter(102)); });
    s.add("menu open", [&] { return popupIs(favMenu()); }, [&] {
        local = positionOf(favMenu(), QStringLiteral("Local"));
        QMenu* v = MenuWidget(favMenu());
        QTest::mouseMove(v->windowHandle(), center(favMenu(), local));
    });
    s.add("hovered", [&] { return appGlobals().gLastMenuSelect == favMenu(); }, [&] {
        QMenu* v = MenuWidget(favMenu());
        QTest::mouseClick(v->windowHandle(), Qt::RightButton, {}, center(favMenu(), local));
    });
    // "新页面打开(&N)" is the first item of the link's menu.
    s.add("link menu", [&] { return popupIs(linkMenu); }, [&] { clickItem(linkMenu, 0); });
    s.add("menus closed", [&] { return !popup() && !w.MenuBarOpen(); });
    QString stuck;
    ASSERT_TRUE(s.run(&stuck)) << stuck.toStdString();
    EXPECT_TRUE(WaitFor([&] { return g.gPageCount == 2; }));
    EXPECT_TRUE(WaitFor([&] { return server.wasRequested("/fav"); }, 20000));
    EXPECT_EQ(positionOf(uikitGlobals().gRecentVisitMenu->hwnd(), QStringLiteral("Local")), 0);
}

// 删除 in the right-click menu of a link inside a folder's submenu: the file
// goes and the favourites are read anew once the menus have closed, never
// while the folder's submenu or the Favourites menu is open; a link whose
// file cannot go stays, with the reason told and logged.
TEST_F(FavoritesGui, DeleteALinkFromItsFolderSubmenu)
{
    TempHome home; // the trash
    MDIFrmMain& w = openActiveWindow();
    ASSERT_TRUE(WaitFor([&] { return currentUrl() == QStringLiteral("about:blank"); }, 20000));
    const QString log = dir.filePath(QStringLiteral("Error.Log"));
    appGlobals().gErrorLog.setLogFile(log);
    const QString inner = favorites + QStringLiteral("/Folder/inner.url");
    const HMENU linkMenu = uikitGlobals().gFavLinkMenu->hwnd();
    auto center = [](HMENU menu, int pos) {
        QMenu* v = MenuWidget(menu);
        return v->actionGeometry(v->actions().at(pos)).center();
    };
    // Opens Favourites > Folder, right-clicks "inner" and chooses 删除.
    // Every close of the two menus is checked: they still hold what they
    // showed.
    auto deleteInner = [&](QString* stuck) {
        int folder = -1, link = -1;
        HMENU folderMenu = 0;
        bool intact = true;
        QList<QMetaObject::Connection> watches;
        Script s;
        s.add("click Favourites", [] { return true; }, [&] { QTest::mouseClick(win(), Qt::LeftButton, {}, buttonCenter(102)); });
        s.add("menu open", [&] { return popupIs(favMenu()); }, [&] {
            folder = positionOf(favMenu(), QStringLiteral("Folder"));
            folderMenu = GetSubMenu(favMenu(), folder);
            clickItem(favMenu(), folder);
        });
        s.add("folder open", [&] { return popupIs(folderMenu) && positionOf(folderMenu, QStringLiteral("inner")) == 0; }, [&] {
            watches << QObject::connect(MenuWidget(folderMenu), &QMenu::aboutToHide, [&] {
                intact = intact && IsMenu(folderMenu) && positionOf(folderMenu, QStringLiteral("inner")) == 0;
            });
            watches << QObject::connect(MenuWidget(favMenu()), &QMenu::aboutToHide,
                                        [&] { intact = intact && GetSubMenu(favMenu(), folder) == folderMenu; });
            link = positionOf(folderMenu, QStringLiteral("inner"));
            QTest::mouseMove(MenuWidget(folderMenu)->windowHandle(), center(folderMenu, link));
        });
        s.add("hovered", [&] { return appGlobals().gLastMenuSelect == folderMenu; }, [&] {
            QTest::mouseClick(MenuWidget(folderMenu)->windowHandle(), Qt::RightButton, {}, center(folderMenu, link));
        });
        s.add("link menu", [&] { return popupIs(linkMenu); }, [&] {
            for (int pos = 0; pos < GetMenuItemCount(linkMenu); ++pos)
                if (GetMenuItemID(linkMenu, pos) == 104)
                    clickItem(linkMenu, pos);
        });
        s.add("menus closed", [&] { return !popup() && !w.MenuBarOpen(); });
        const bool ran = s.run(stuck);
        for (const auto& c : watches)
            QObject::disconnect(c);
        return ran && intact;
    };

    // A folder nothing can leave: the link stays and the user hears why.
    {
        ScopedImmutable locked(favorites + QStringLiteral("/Folder"));
        if (!locked.set)
            GTEST_SKIP() << "the file system cannot make a folder unchangeable here";
        QString told;
        answerNextModal<QMessageBox>([&](QMessageBox* box) {
            told = box->text();
            box->accept();
        });
        QString stuck;
        ASSERT_TRUE(deleteInner(&stuck)) << stuck.toStdString();
        ASSERT_TRUE(WaitFor([&] { return !told.isEmpty(); }));
        EXPECT_TRUE(told.contains(QStringLiteral("无法删除收藏“inner”"))) << told.toStdString();
        EXPECT_TRUE(QFileInfo::exists(inner));
        EXPECT_TRUE(QString::fromLocal8Bit(readFile(log)).contains(QStringLiteral("ShellFileOperation")));
    }
    // It goes to the trash; the favourites read anew no longer hold it.
    QString stuck;
    ASSERT_TRUE(deleteInner(&stuck)) << stuck.toStdString();
    EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(inner); }));
    EXPECT_TRUE(QFileInfo::exists(home.path() + QStringLiteral("/.local/share/Trash/files/inner.url")));
    EXPECT_TRUE(WaitFor([&] { return positionOf(favMenu(), QStringLiteral("Folder")) == -1; }));
    ASSERT_TRUE(EnumerateFavFolder(0));
    const HMENU folderMenu = GetSubMenu(favMenu(), positionOf(favMenu(), QStringLiteral("Folder")));
    ASSERT_TRUE(EnumerateFavFolder(FavFolderOfMenu(folderMenu)));
    EXPECT_EQ(positionOf(folderMenu, QStringLiteral("inner")), -1);
    EXPECT_EQ(positionOf(folderMenu, QStringLiteral("(空)")), 0);
}

TEST_F(FavoritesGui, TheTreeOpensReadsTipsAndActsOnItsItems)
{
    MDIFrmMain& w = openActiveWindow();
    MainGlobals& g = mainGlobals();
    ASSERT_TRUE(WaitFor([&] { return currentUrl() == QStringLiteral("about:blank"); }, 20000));
    CmnTreeView* tree = w.TvwFav();
    cTvwFavorite* events = w.TvwFavorite();
    ASSERT_TRUE(tree && events);
    // The tree is filled when the side panel shows it.
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    w.setShowFavorite(84);
    const qintptr folder = tree->GetRelatedItem(CmnTreeView::TVGN_ROOT, 0);
    const qintptr local = tree->GetRelatedItem(CmnTreeView::TVGN_NEXT, folder);
    ASSERT_EQ(tree->GetItemText(folder), QStringLiteral("Folder"));
    ASSERT_EQ(tree->GetItemText(local), QStringLiteral("Local"));
    QString tip = QStringLiteral("Local");
    events->m_cTvwMain_SetTip(local, tip);
    EXPECT_EQ(tip, QStringLiteral("Local\r\n") + server.url(QStringLiteral("/fav")).toString());
    tip = QStringLiteral("Folder");
    events->m_cTvwMain_SetTip(folder, tip);
    EXPECT_EQ(tip, QStringLiteral("Folder"));

    // Expanding reads the folder: its items in the tree, its submenu filled.
    EXPECT_EQ(tree->GetRelatedItem(CmnTreeView::TVGN_CHILD, folder), 0);
    tree->ExpandItem(folder, 2);
    const qintptr inner = tree->GetRelatedItem(CmnTreeView::TVGN_CHILD, folder);
    ASSERT_NE(inner, 0);
    EXPECT_EQ(tree->GetItemText(inner), QStringLiteral("inner"));
    EXPECT_EQ(tree->GetItemImage(folder), kFavIconFolderOpen);
    EXPECT_EQ(positionOf(GetSubMenu(favMenu(), kFavKeptItems), QStringLiteral("inner")), 0);

    // A click on a link: the blank page takes it; nothing enters "最近访问".
    tree->scrollToItem(reinterpret_cast<QTreeWidgetItem*>(local));
    const QRect r = tree->visualItemRect(reinterpret_cast<QTreeWidgetItem*>(local));
    events->m_cTvwMain_Click(local, r.center().x(), r.center().y());
    EXPECT_TRUE(WaitFor([&] { return server.wasRequested("/fav"); }, 20000));
    EXPECT_EQ(g.gPageCount, 1);
    EXPECT_EQ(w.MoreFavorites().Count(), 0);

    // "打开所有链接" opens the folder's links in new pages.
    events->DoFolderCommand(folder, 103);
    EXPECT_TRUE(WaitFor([&] { return g.gPageCount == 2; }));
    EXPECT_TRUE(WaitFor([&] { return server.wasRequested("/inner"); }, 20000));

    // "删除" on a link: the file goes to the trash and the tree is read anew.
    TempHome home;
    events->DoLinkCommand(local, 104);
    EXPECT_FALSE(QFileInfo::exists(favorites + QStringLiteral("/Local.url")));
    EXPECT_FALSE(treeHolds(QStringLiteral("Local")));
    EXPECT_EQ(positionOf(favMenu(), QStringLiteral("Local")), -1);
}

TEST_F(FavoritesGui, ATallFavouritesMenuKeepsEveryItemOnTheScreen)
{
    // More folders and links than one column of the screen holds.
    for (int i = 0; i < 70; ++i)
        QDir().mkpath(favorites + QStringLiteral("/文件夹 %1").arg(i, 2, 10, QLatin1Char('0')));
    for (int i = 0; i < 20; ++i)
        shell::WriteInternetShortcut(favorites + QStringLiteral("/链接 %1.url").arg(i, 2, 10, QLatin1Char('0')),
                                     server.url(QStringLiteral("/fav")).toString());
    MDIFrmMain& w = openActiveWindow();
    QStringList offScreen;
    int items = 0;
    Script s;
    s.add("click Favourites", [] { return true; }, [&] { QTest::mouseClick(win(), Qt::LeftButton, {}, buttonCenter(102)); });
    // On a busy machine the folder's listing can reach the menu after it
    // opened: the menu is looked at once every link is in.
    const auto shownItems = [] {
        int n = 0;
        for (QAction* a : MenuWidget(favMenu())->actions())
            n += !a->isSeparator();
        return n;
    };
    s.add("menu open and filled", [&] {
        return popupIs(favMenu()) && popup()->isVisible() && shownItems() >= 70 + 1 + 20 + 1 + 2;
    }, [&] {
        QMenu* v = MenuWidget(favMenu());
        const QRect screen = v->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(v->geometry())) << v->geometry().height() << " > " << screen.height();
        for (QAction* a : v->actions()) {
            if (a->isSeparator())
                continue;
            ++items;
            const QRect r = v->actionGeometry(a);
            if (!screen.contains(QRect(v->mapToGlobal(r.topLeft()), r.size())) || !v->rect().contains(r))
                offScreen << a->text();
        }
        v->close();
    });
    s.add("menu closed", [&] { return !popup() && !w.MenuBarOpen(); });
    QString stuck;
    ASSERT_TRUE(s.run(&stuck)) << stuck.toStdString();
    int notSeparators = 0;
    for (int pos = 0; pos < GetMenuItemCount(favMenu()); ++pos)
        notSeparators += !(GetMenuState(favMenu(), UINT(pos), MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(items, notSeparators);
    EXPECT_GE(items, 70 + 1 + 20 + 1 + 2);
    EXPECT_TRUE(offScreen.isEmpty()) << offScreen.join(u',').toStdString();
}
