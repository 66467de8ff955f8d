// The menu message hook inside a real menu loop: arrows and mouse moves
// reach the main window, double-clicks open favourites folders, right-clicks
// give the context menus and never choose the item.
#include "uikit/mMenuMsgHook.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cPopMenu.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Stands in for the main window and records what the hook asks of it. A test sets `last` and
// `folders` as the answers the hook will get; the other containers collect calls in the order they
// arrive. Nothing here acts on a call, so what a test sees in them comes from the hook alone.
struct HookTarget : IMenuHookTarget {
    QWidget window;
    std::vector<bool> nextCalls;
    std::vector<QPoint> moves;
    HMENU last = 0;
    QVector<MenuHookFolder> folders;
    std::vector<std::pair<int, HMENU>> favRClicks;
    std::vector<int> deleted;
    QStringList opened;

    QWidget* MenuOwnerWindow() override { return &window; }
    void DropMenu_ShowNextMenu(bool nNext) override { nextCalls.push_back(nNext); }
    void DropMenu_MouseMove(int x, int y) override { moves.emplace_back(x, y); }
    HMENU LastMenuSelect() const override { return last; }
    QVector<MenuHookFolder> FavoriteFolders() const override { return folders; }
    void OnFavoriteMenuRButtonUp(int position, HMENU menu) override { favRClicks.emplace_back(position, menu); }
    void DelMoreFavorite(int index) override { deleted.push_back(index); }
    void OpenFolderInShell(const QString& path) override { opened << path; }
};

class MenuMsgHookTest : public ::testing::Test {
protected:
    void SetUp() override { resetUikitGlobals(); }
    void TearDown() override
    {
        // The hook was given a pointer to `target`, a member of this fixture, so it has to go
        // before the fixture is destroyed. Removing it here also covers tests that leave it
        // installed.
        RemoveMenuMessageHook();
        resetUikitGlobals();
    }

    // Runs `action` once `ready` holds, as seen from the event loop that is
    // running then (a menu's own loop included); a condition that never
    // comes fails the test and closes the menus.
    static void whenReady(std::function<bool()> ready, std::function<void()> action)
    {
        // Both objects live on the heap because this function returns long before the timer fires.
        // The lambda copies the two pointers and the two callbacks, so it does not depend on this
        // stack frame.
        auto* timer = new QTimer;
        auto* clock = new QElapsedTimer;
        clock->start();
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [=] {
            const bool now = ready();
            if (!now && clock->elapsed() < 10000)
                return;
            // The timer stops before the action runs. An action may start an event loop of its
            // own, as a nested menu does, and a running timer would fire again inside it and use
            // the deleted clock.
            timer->stop();
            delete clock;
            if (now)
                action();
            else {
                ADD_FAILURE() << "the menu did not open";
                // Without this the menu's loop would keep waiting and the test would hang instead
                // of failing.
                EndMenu();
            }
            // Deletion is deferred because this code is running inside the timer's own signal.
            timer->deleteLater();
        });
        timer->start();
    }

    // Being visible is not enough: the menu must also be the topmost popup, so a menu with a
    // submenu or another popup open above it does not count as open.
    static bool isOpen(HMENU menu)
    {
        QMenu* view = MenuWidget(menu);
        return view && view->isVisible() && QApplication::activePopupWidget() == view;
    }

    // Shows menu in its own loop, runs `inside` once it is open, then
    // closes it; returns what the loop returned.
    int runInside(HMENU menu, std::function<void()> inside)
    {
        // The check has to be scheduled first, since the next call does not return until the menu
        // closes; the timer then fires inside the menu's loop.
        whenReady([menu] { return isOpen(menu); },
                  [inside] {
                      inside();
                      EndMenu();
                  });
        // TPM_RETURNCMD makes the chosen command id the return value, so 0 means that the menu
        // closed without a choice.
        return TrackPopupMenu(menu, TPM_RETURNCMD, 200, 200, &target.window);
    }

    // `pos` counts from zero and includes separators. The result is a global position, and the
    // menu should be open so that its items have their final geometry.
    static QPoint itemCenter(HMENU menu, int pos)
    {
        QMenu* view = MenuWidget(menu);
        return view->mapToGlobal(view->actionGeometry(view->actions().at(pos)).center());
    }

    // Hands the event straight to the hook procedure, so the menu itself does not see it. The
    // result tells whether the hook kept the event (true) or would pass it on (false).
    static bool sendMouse(HMENU menu, QEvent::Type type, Qt::MouseButton button, QPoint global)
    {
        QMenu* view = MenuWidget(menu);
        QMouseEvent e(type, QPointF(view->mapFromGlobal(global)), QPointF(global), button,
                      type == QEvent::MouseMove ? Qt::NoButton : button, Qt::NoModifier);
        return MenuMessageHookProc(view, &e);
    }

    HookTarget target;
};

TEST_F(MenuMsgHookTest, ArrowsAndMouseMovesOfTheMenuLoopOnly)
{
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, QStringLiteral("一"));
    InstallMenuMessageHook(&target);
    ASSERT_TRUE(MenuMessageHookInstalled());
    QMenu* view = MenuWidget(menu);

    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    EXPECT_FALSE(MenuMessageHookProc(view, &right)); // passed on to the menu
    EXPECT_FALSE(MenuMessageHookProc(view, &left));
    EXPECT_FALSE(MenuMessageHookProc(view, &down));
    EXPECT_FALSE(MenuMessageHookProc(&target.window, &right)); // not the menu loop's
    // Right is reported as true and left as false. Down and the key sent to the plain window add
    // nothing, so two entries remain from four calls.
    EXPECT_EQ(target.nextCalls, (std::vector<bool>{true, false}));

    // The first mouse move after opening is ignored; a second installation
    // does not make the next one "first" again.
    sendMouse(menu, QEvent::MouseMove, Qt::NoButton, QPoint(10, 20));
    InstallMenuMessageHook(&target);
    sendMouse(menu, QEvent::MouseMove, Qt::NoButton, QPoint(30, 40));
    // Three facts meet here: the move to (10, 20) was swallowed, reinstalling did not reset that
    // state, and the coordinates arrive unchanged.
    ASSERT_EQ(target.moves.size(), 1u);
    EXPECT_EQ(target.moves[0], QPoint(30, 40));

    RemoveMenuMessageHook();
    EXPECT_FALSE(MenuMessageHookInstalled());
    // After removal the procedure still may be called; it passes the key on and does not reach the
    // target, whose count stays at 2.
    EXPECT_FALSE(MenuMessageHookProc(view, &right));
    EXPECT_EQ(target.nextCalls.size(), 2u);
    DestroyMenu(menu);
}

TEST_F(MenuMsgHookTest, TheInstalledFilterSeesKeysSentToAnOpenMenu)
{
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, QStringLiteral("一"));
    AppendMenuW(menu, MF_STRING, 2, QStringLiteral("二"));
    InstallMenuMessageHook(&target);
    // The keys go through the application's event delivery here, not through a direct call, so
    // this covers the installed filter as well as the procedure.
    runInside(menu, [menu] {
        QTest::keyClick(MenuWidget(menu), Qt::Key_Right);
        QTest::keyClick(MenuWidget(menu), Qt::Key_Left);
    });
    EXPECT_EQ(target.nextCalls, (std::vector<bool>{true, false}));
    DestroyMenu(menu);
}

TEST_F(MenuMsgHookTest, DoubleClickOnAFolderOpensItAndClosesTheMenu)
{
    HMENU fav = CreatePopupMenu();
    HMENU folder = CreatePopupMenu();
    AppendMenuW(folder, MF_STRING, 10002, QStringLiteral("链接二"));
    AppendMenuW(fav, MF_STRING, 34, QStringLiteral("添加到收藏夹"));
    AppendMenuW(fav, MF_POPUP, folder, QStringLiteral("文件夹"));
    AppendMenuW(fav, MF_STRING, 10001, QStringLiteral("链接一"));
    // Ties menu handles to paths. The folder's path is what must come back in `opened` when its
    // entry in the parent menu is double-clicked.
    target.folders = {{fav, QStringLiteral("/fav"), true}, {folder, QStringLiteral("/fav/文件夹"), false}};
    InstallMenuMessageHook(&target);
    bool stillOpenAfterLink = false;
    const int chosen = runInside(fav, [&] {
        sendMouse(fav, QEvent::MouseButtonDblClick, Qt::LeftButton, itemCenter(fav, 2)); // a link
        // Lets a queued close take effect before visibility is read; otherwise a menu about to
        // close could still look open.
        QCoreApplication::processEvents();
        stillOpenAfterLink = MenuWidget(fav)->isVisible();
        sendMouse(fav, QEvent::MouseButtonDblClick, Qt::LeftButton, itemCenter(fav, 1)); // the folder
    });
    // The double-click on the folder closes the menu but must not count as choosing a command.
    EXPECT_EQ(chosen, 0);
    EXPECT_TRUE(stillOpenAfterLink);
    EXPECT_EQ(target.opened, QStringList{QStringLiteral("/fav/文件夹")});
    DestroyMenu(fav);
}

TEST_F(MenuMsgHookTest, RightClickOnAFavouritesMenuGoesToItsHandlerAndChoosesNothing)
{
    HMENU fav = CreatePopupMenu();
    AppendMenuW(fav, MF_STRING, 10001, QStringLiteral("链接一"));
    AppendMenuW(fav, MF_STRING, 10002, QStringLiteral("链接二"));
    target.folders = {{fav, QString(), true}};
    InstallMenuMessageHook(&target);
    bool kept = false;
    const int chosen = runInside(fav, [&] {
        // The hook asks the favourites handler only while the last highlighted menu is this one,
        // so the field must be set before the release is sent.
        target.last = fav;
        const QPoint p = itemCenter(fav, 1);
        sendMouse(fav, QEvent::MouseButtonPress, Qt::RightButton, p);
        kept = sendMouse(fav, QEvent::MouseButtonRelease, Qt::RightButton, p);
        // A menu that is not the last highlighted one is not asked.
        target.last = 0;
        sendMouse(fav, QEvent::MouseButtonRelease, Qt::RightButton, p);
    });
    EXPECT_TRUE(kept);
    EXPECT_EQ(chosen, 0);
    ASSERT_EQ(target.favRClicks.size(), 1u);
    // The handler receives the zero-based position of the item, here 1 for the second link,
    // together with its menu.
    EXPECT_EQ(target.favRClicks[0], std::make_pair(1, fav));
    DestroyMenu(fav);
}

TEST_F(MenuMsgHookTest, RecentlyVisitedItemsOfferDeletion)
{
    auto recent = std::make_unique<cPopMenu>();
    recent->Create(0);
    recent->Add(QStringLiteral("甲"), MF_STRING, 201);
    recent->Add(QStringLiteral("乙"), MF_STRING, 202);
    recent->Add(QStringLiteral("丙"), MF_STRING, 203);
    recent->Add(QString(), MF_SEPARATOR, 0);
    recent->Add(QStringLiteral("清空"), MF_STRING, 36);
    // The handle is read before ownership of the menu object moves to the globals.
    const HMENU h = recent->hwnd();
    uikitGlobals().gRecentVisitMenu = std::move(recent);
    target.last = h;
    InstallMenuMessageHook(&target);

    std::vector<bool> shown;
    runInside(h, [&] {
        // The clear command and the separator lie outside the deletable entries, so both calls
        // report that no menu was shown.
        shown.push_back(ShowRecentVisitItemMenu(itemCenter(h, 4))); // 清空
        shown.push_back(ShowRecentVisitItemMenu(itemCenter(h, 3))); // separator
        // On the third entry the nested menu opens; 删除(&D) is chosen
        // with the keyboard.
        whenReady(
            [h] {
                QWidget* popup = QApplication::activePopupWidget();
                return popup && popup != MenuWidget(h);
            },
            [] {
                QWidget* popup = QApplication::activePopupWidget();
                QTest::keyClick(popup, Qt::Key_Down);
                QTest::keyClick(popup, Qt::Key_Return);
            });
        // This release opens the nested menu and waits in its loop, which is why the keystrokes
        // had to be scheduled before it.
        sendMouse(h, QEvent::MouseButtonRelease, Qt::RightButton, itemCenter(h, 2));
    });
    EXPECT_EQ(shown, (std::vector<bool>{false, false}));
    // The entry at position 2 is reported as 3, so the index given to the target counts from one.
    EXPECT_EQ(target.deleted, std::vector<int>{3});
}

} // namespace
