// The menu layer: items and their bits, templates, the menu loop and the
// messages its owner receives.
#include "support/Wait.h"
#include "platform/AppError.h"
#include "platform/comctl.h"
#include "platform/menu.h"
#include "platform/menuChanges.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// A window that records the menu messages it receives and can answer the
// owner-draw requests.
class Owner : public QWidget {
public:
    // Plain copies of the event's fields, so an entry stays readable after the event is gone. The
    // measure and draw data are not kept here; a test that needs them reads them in `answer`.
    struct Msg {
        UINT message;
        quintptr wParam;
        qintptr lParam;
        HMENU menu;
    };
    // Entries stand in order of arrival, and the tests lean on that through front() and back(). A
    // test that opens menus more than once clears it to count for one opening.
    std::vector<Msg> log;
    // Runs inside the delivery of the message, so what it writes to the event's measure data is
    // there when the sender goes on. Left empty, requests stay unhandled.
    std::function<void(MenuMessageEvent*)> answer;

    // A menu message is logged before `answer` runs, so a count taken there includes the message
    // being answered. It is reported as consumed whether or not `answer` set `handled`; other
    // events take QWidget's usual way.
    bool event(QEvent* e) override
    {
        if (e->type() == MenuMessageEvent::eventType()) {
            auto* m = static_cast<MenuMessageEvent*>(e);
            log.push_back({m->message, m->wParam, m->lParam, m->menu});
            if (answer)
                answer(m);
            return true;
        }
        return QWidget::event(e);
    }
    int count(UINT message) const
    {
        return int(std::count_if(log.begin(), log.end(), [&](const Msg& m) { return m.message == message; }));
    }
};

// Runs `steps` once the menu loop shows its popup.
void whenMenuOpens(std::function<void(QWidget*)> steps)
{
    // The timer is started before the test calls TrackPopupMenu and fires from within the menu's
    // own event loop. `steps` is captured by copy because this function has returned by then; what
    // `steps` itself refers to must outlive the menu call. It has to close the menu, or the test
    // never gets past TrackPopupMenu. If no popup shows within 5 seconds, the assertion leaves the
    // lambda and `steps` does not run.
    QTimer::singleShot(0, [steps] {
        QWidget* popup = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (popup = QApplication::activePopupWidget()) != nullptr; }, 5000));
        steps(popup);
    });
}

// Ids 11, 12 and 13 at positions 0, 1 and 2, with the mnemonics A, B and C that the key presses
// below use. The caller destroys the menu, unless it hangs it into another one that is destroyed.
HMENU threeItems()
{
    HMENU m = CreatePopupMenu();
    AppendMenuW(m, MF_STRING, 11, QStringLiteral("甲(&A)"));
    // The tab parts the caption from its shortcut text and belongs to the stored string: 5
    // characters, the tab and 6 more make the 12 that GetMenuStringW reports below.
    AppendMenuW(m, MF_STRING, 12, QStringLiteral("乙(&B)\tCtrl+B"));
    AppendMenuW(m, MF_STRING, 13, QStringLiteral("丙(&C)"));
    return m;
}

// A menu of a plain item (id 1) and an item that opens threeItems(); the
// menu first, the submenu second.
std::pair<HMENU, HMENU> itemAndSubmenu(const QString& plain, const QString& opener)
{
    // Destroying the first handle destroys the submenu too, so callers destroy just that one.
    HMENU m = CreatePopupMenu();
    HMENU sub = threeItems();
    AppendMenuW(m, MF_STRING, 1, plain);
    AppendMenuW(m, MF_POPUP, sub, opener);
    return {m, sub};
}

} // namespace

TEST(MenuTemplate, ParsesNestedItemsFlagsAndEscapes)
{
    // The escapes pass two readers: `\\t` in this literal reaches the parser as a backslash and a
    // t, and the parser turns it into a tab. One line ends in \r\n, so both line endings have to
    // be taken, even in the same text.
    const QString text = QStringLiteral(
        "# comment\n"
        "popup \"文件(&F)\"\n"
        "  item 1 \"新建(&N)\\tCtrl+N\"\n"
        "  separator\n"
        "  popup \"子菜单\" grayed\n"
        "    item 65535 \"引号\\\"与\\\\\" checked\n"
        "  end\n"
        "end\r\n"
        "item 7 \"顶层\"\n");
    MenuTemplate t = ParseMenuTemplate(text);
    // Two entries at the top: the popup closed by the last `end`, and item 7 after it. The nested
    // popup counts among the first one's three children.
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(t[0].flags, MF_POPUP);
    EXPECT_EQ(t[0].caption, QStringLiteral("文件(&F)"));
    ASSERT_EQ(t[0].children.size(), 3);
    EXPECT_EQ(t[0].children[0].caption, QStringLiteral("新建(&N)\tCtrl+N"));
    EXPECT_EQ(t[0].children[1].flags, MF_SEPARATOR);
    // A word after the caption adds its bit to the ones the entry has already: a grayed popup
    // keeps MF_POPUP.
    EXPECT_EQ(t[0].children[2].flags, MF_POPUP | MF_GRAYED);
    // 65535 is the largest id that fits 16 bits and is accepted; the test below has 70000 refused.
    EXPECT_EQ(t[0].children[2].children[0].id, 65535u);
    EXPECT_EQ(t[0].children[2].children[0].flags, MF_CHECKED);
    EXPECT_EQ(t[0].children[2].children[0].caption, QStringLiteral("引号\"与\\"));
    EXPECT_EQ(t[1].id, 7u);
}

TEST(MenuTemplate, MalformedTextNamesItsLine)
{
    struct Case {
        const char* text;
        int line;
    } cases[] = {
        {"item 1 \"a\"\nitem x \"b\"", 2},
        {"item 70000 \"a\"", 1},
        {"item 1 a", 1},
        {"item 1 \"open", 1},
        {"popup \"a\"\nitem 1 \"b\"\n", 1},
        {"end", 1},
        {"separator grayed", 1},
        {"item 1 \"a\" bold", 1},
        {"\n\nwhatever", 3},
        {"item 1 \"bad \\q\"", 1},
    };
    for (const Case& c : cases) {
        try {
            ParseMenuTemplate(QString::fromUtf8(c.text));
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const AppError& e) {
            // The line number is looked for with the words around it, so another number in the
            // message cannot match by chance. An exception of another type is not caught here and
            // fails the test.
            EXPECT_TRUE(e.Description.contains(QStringLiteral("第 %1 行").arg(c.line)))
                << c.text << " -> " << e.Description.toStdString();
        }
    }
}

TEST(MenuItems, ByCommandFindsItemsInSubmenusAndReportsMissingOnes)
{
    HMENU bar = CreateMenu();
    HMENU sub = threeItems();
    AppendMenuW(bar, MF_POPUP, sub, QStringLiteral("菜单"));
    AppendMenuW(bar, MF_STRING, 99, QStringLiteral("顶层"));

    // The return value is the state before the call, hence unchecked. Item 12 is not in the bar
    // itself; the search by command goes down into the submenu.
    EXPECT_EQ(CheckMenuItem(bar, 12, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_TRUE(GetMenuState(sub, 1, MF_BYPOSITION) & MF_CHECKED);
    // All bits set means that there is no such item. It cannot be tested with a single flag, since
    // each flag would seem to be set.
    EXPECT_EQ(GetMenuState(bar, 4242, MF_BYCOMMAND), 0xFFFFFFFFu);
    EXPECT_EQ(GetMenuState(bar, 5, MF_BYPOSITION), 0xFFFFFFFFu);
    // A submenu opener reports the submenu's item count in its high byte.
    EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION), (3u << 8) | MF_POPUP);
    // An item that opens a submenu has no command id and gives all bits set, while GetSubMenu
    // gives 0 for a plain item. The two calls have different values for "none".
    EXPECT_EQ(GetMenuItemID(bar, 0), 0xFFFFFFFFu);
    EXPECT_EQ(GetMenuItemID(bar, 1), 99u);
    EXPECT_EQ(GetSubMenu(bar, 0), sub);
    EXPECT_EQ(GetSubMenu(bar, 1), 0u);

    // Graying through the bar has to reach the Qt action as well, or the popup would still let the
    // item be chosen. Action 2 is the item with id 13.
    EnableMenuItem(bar, 13, MF_BYCOMMAND | MF_GRAYED);
    EXPECT_EQ(GetMenuState(sub, 13, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_FALSE(MenuWidget(sub)->actions().at(2)->isEnabled());
    // The submenu goes with the menu that holds it, so `sub` is no longer a menu and needs no call
    // of its own.
    DestroyMenu(bar);
    EXPECT_FALSE(IsMenu(sub));
}

TEST(MenuItems, DeleteDestroysTheSubmenuRemoveKeepsIt)
{
    HMENU m = CreatePopupMenu();
    HMENU a = threeItems(), b = threeItems();
    AppendMenuW(m, MF_POPUP, a, QStringLiteral("A"));
    AppendMenuW(m, MF_POPUP, b, QStringLiteral("B"));
    // After this B has moved up to position 0, which is why the next call names position 0 again.
    EXPECT_TRUE(DeleteMenu(m, 0, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(a));
    EXPECT_TRUE(RemoveMenu(m, 0, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(b));
    EXPECT_EQ(GetMenuItemCount(m), 0);
    // The menu is empty by now: position 0 names nothing and the call reports failure.
    EXPECT_FALSE(RemoveMenu(m, 0, MF_BYPOSITION));
    // B was detached before its former parent goes, so it lives on and has to be destroyed by
    // itself.
    DestroyMenu(m);
    EXPECT_TRUE(IsMenu(b));
    DestroyMenu(b);
    // A destroyed handle counts -1 items, which keeps it apart from the 0 of an empty menu.
    EXPECT_EQ(GetMenuItemCount(b), -1);
}

TEST(MenuItems, DefaultRadioTextInsertAndData)
{
    HMENU m = threeItems();
    AppendMenuW(m, MF_SEPARATOR, 0, QString());
    // The last argument says how the second is read: 0 takes 12 as an id, 1 takes 2 as a position.
    // The second call moves the default to the item with id 13, since a menu has one default at a
    // time.
    EXPECT_TRUE(SetMenuDefaultItem(m, 12, 0));
    EXPECT_TRUE(SetMenuDefaultItem(m, 2, 1));
    EXPECT_EQ(GetMenuDefaultItem(m, 0, 0), 13u);
    EXPECT_EQ(MenuWidget(m)->defaultAction(), MenuWidget(m)->actions().at(2));
    // An id that no item has is refused.
    EXPECT_FALSE(SetMenuDefaultItem(m, 77, 0));

    // Positions 0 to 2 form the group and the fourth number is the one to mark. The second call
    // moves the mark from 1 to 2, so the first must come off without being named.
    EXPECT_TRUE(CheckMenuRadioItem(m, 0, 2, 1, MF_BYPOSITION));
    EXPECT_TRUE(CheckMenuRadioItem(m, 0, 2, 2, MF_BYPOSITION));
    EXPECT_FALSE(GetMenuState(m, 1, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_EQ(GetMenuState(m, 2, MF_BYPOSITION) & (MF_CHECKED | MFT_RADIOCHECK), MF_CHECKED | MFT_RADIOCHECK);
    // A group whose first position lies behind its last is refused.
    EXPECT_FALSE(CheckMenuRadioItem(m, 2, 1, 1, MF_BYPOSITION));

    QString buf;
    // Without a buffer the call returns the full length, here 12. With one, the given size
    // includes room for a terminator: a size of 4 yields 3 characters.
    EXPECT_EQ(GetMenuStringW(m, 12, nullptr, 0, MF_BYCOMMAND), 12);
    EXPECT_EQ(GetMenuStringW(m, 12, &buf, 4, MF_BYCOMMAND), 3);
    EXPECT_EQ(buf, QStringLiteral("乙(&"));
    // A missing item gives length 0.
    EXPECT_EQ(GetMenuStringW(m, 404, &buf, 10, MF_BYCOMMAND), 0);

    // A position past the end appends; by command inserts before the item.
    EXPECT_TRUE(InsertMenuW(m, 0xFFFFFFFF, MF_BYPOSITION, 20, QStringLiteral("尾")));
    // The order is now 21, 11, 12, 13, the separator, 20, which puts the two new items at
    // positions 0 and 5. The Qt actions are checked for the same order, as positions are used for
    // both.
    EXPECT_TRUE(InsertMenuW(m, 11, MF_BYCOMMAND, 21, QStringLiteral("首")));
    EXPECT_EQ(GetMenuItemID(m, 0), 21u);
    EXPECT_EQ(GetMenuItemID(m, 5), 20u);
    EXPECT_EQ(MenuWidget(m)->actions().at(0)->text(), QStringLiteral("首"));
    EXPECT_EQ(MenuWidget(m)->actions().at(5)->text(), QStringLiteral("尾"));

    MENUINFO mi;
    // The mask names the fields that a call reads or fills, for the menu's data here and for the
    // items' below. The reading side sets it too.
    mi.fMask = MIM_MENUDATA;
    mi.dwMenuData = 101;
    EXPECT_TRUE(SetMenuInfo(m, mi));
    MENUINFO back;
    back.fMask = MIM_MENUDATA;
    EXPECT_TRUE(GetMenuInfo(m, &back));
    EXPECT_EQ(back.dwMenuData, 101u);

    MENUITEMINFO ii;
    ii.fMask = MIIM_DATA | MIIM_ID;
    ii.dwItemData = 0xABCD;
    ii.wID = 55;
    // `true` reads 1 as a position. Since 21 was put in front, that is the former item 11, which
    // becomes 55. MIIM_STRING is not in the mask, so its caption stays, as the lookup by the new
    // id shows.
    EXPECT_TRUE(SetMenuItemInfoW(m, 1, true, ii));
    MENUITEMINFO got;
    got.fMask = MIIM_DATA | MIIM_ID | MIIM_STRING;
    EXPECT_TRUE(GetMenuItemInfoW(m, 55, false, &got));
    EXPECT_EQ(got.dwItemData, 0xABCDu);
    EXPECT_EQ(got.dwTypeData, QStringLiteral("甲(&A)"));
    DestroyMenu(m);
}

TEST(MenuItems, SerialsFollowTheItemNotItsId)
{
    HMENU m = threeItems();
    // The serial tells one item from a later one with the same id. 0 stands for no item, so a real
    // one must differ from it.
    quint64 s = GetMenuItemSerial(m, 12, false);
    EXPECT_NE(s, 0u);
    EXPECT_TRUE(MenuHoldsItemSerial(m, s));
    // Id 12 is in use again after these two calls, but by a new item: the old serial is no longer
    // held and the new item has another.
    DeleteMenu(m, 12, MF_BYCOMMAND);
    AppendMenuW(m, MF_STRING, 12, QStringLiteral("again"));
    EXPECT_FALSE(MenuHoldsItemSerial(m, s));
    EXPECT_NE(GetMenuItemSerial(m, 12, false), s);
    // An item belongs to the menu that holds it: not to another menu, and
    // not once its menu is destroyed; removals and destructions are counted.
    HMENU other = CreatePopupMenu();
    const quint64 again = GetMenuItemSerial(m, 12, false);
    EXPECT_FALSE(MenuHoldsItemSerial(other, again));
    EXPECT_FALSE(MenuHoldsItemSerial(0, again));
    // One removal so far, the DeleteMenu above. RemoveMenu counts as well, while appending does
    // not.
    const quint64 removed = MenuRemovalCount(m);
    EXPECT_EQ(removed, 1u);
    RemoveMenu(m, 0, MF_BYPOSITION);
    EXPECT_EQ(MenuRemovalCount(m), removed + 1);
    EXPECT_EQ(MenuRemovalCount(other), 0u);
    // This count is shared by all menus and earlier tests have raised it, so it is compared with
    // its value just before instead of with a fixed number.
    const quint64 destroyed = DestroyedMenuCount();
    DestroyMenu(m);
    EXPECT_EQ(DestroyedMenuCount(), destroyed + 1);
    EXPECT_FALSE(MenuHoldsItemSerial(m, again));
    // A destroyed menu reads 0 removals, as does one that never lost an item. The count alone
    // cannot tell the two apart.
    EXPECT_EQ(MenuRemovalCount(m), 0u);
    DestroyMenu(other);
}

TEST(MenuLoop, ReturnCmdGivesTheKeyboardChoiceAndOwnerSeesInitAndSelect)
{
    Owner owner;
    HMENU m = threeItems();
    // The first Down highlights item 11, the second 12, and Return chooses it.
    whenMenuOpens([](QWidget* popup) {
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    int id = TrackPopupMenu(m, TPM_RETURNCMD, 100, 100, &owner);
    EXPECT_EQ(id, 12);
    ASSERT_FALSE(owner.log.empty());
    // The owner has to hear of the opening before any highlight, so that it can still fill or
    // change the menu. wParam carries the menu's handle.
    EXPECT_EQ(owner.log.front().message, UINT(MenuMessageEvent::WM_INITMENUPOPUP));
    EXPECT_EQ(owner.log.front().wParam, quintptr(m));
    EXPECT_EQ(owner.count(MenuMessageEvent::WM_INITMENUPOPUP), 1);
    // The last highlight names item 12 of this menu; the close notice ends it.
    std::vector<Owner::Msg> selects;
    for (const auto& msg : owner.log)
        if (msg.message == MenuMessageEvent::WM_MENUSELECT)
            selects.push_back(msg);
    // At least one highlight and the close notice are needed, or the index size() - 2 below would
    // be out of range.
    ASSERT_GE(selects.size(), 2u);
    EXPECT_EQ(LOWORD(selects[selects.size() - 2].wParam), 12u);
    EXPECT_EQ(HMENU(selects[selects.size() - 2].lParam), m);
    // The close notice is told by 0xFFFF in the high word together with no menu in lParam. The
    // entry before it has the item id in its low word and the menu in lParam.
    EXPECT_EQ(HIWORD(selects.back().wParam), 0xFFFFu);
    EXPECT_EQ(selects.back().lParam, 0);
    // With TPM_RETURNCMD the choice is the return value and no command may follow. Commands are
    // posted, so pending events are run first; otherwise a wrong one would not be in the log yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.count(MenuMessageEvent::WM_COMMAND), 0);
    DestroyMenu(m);
}

TEST(MenuLoop, ChoiceFromASubmenuIsPostedAsCommandWithItsMenu)
{
    Owner owner;
    const auto [m, sub] = itemAndSubmenu(QStringLiteral("一"), QStringLiteral("子(&S)"));
    whenMenuOpens([](QWidget* popup) {
        QTest::keyClick(popup, Qt::Key_S); // opens the submenu by its mnemonic
        QWidget* inner = nullptr;
        // Waits for a popup that is neither the first one nor null, as the submenu may take a
        // moment to show.
        ASSERT_TRUE(WaitFor([&] { return (inner = QApplication::activePopupWidget()) != popup && inner; }, 5000));
        QTest::keyClick(inner, Qt::Key_C);
    });
    // Without TPM_RETURNCMD the result does not say which item was chosen, so it is merely checked
    // to be nonzero. The choice comes as WM_COMMAND.
    EXPECT_NE(TrackPopupMenu(m, 0, 50, 50, &owner), 0);
    // One for each menu that opened: the outer one and the submenu.
    EXPECT_EQ(owner.count(MenuMessageEvent::WM_INITMENUPOPUP), 2);
    // The command is posted and may arrive after TrackPopupMenu has returned, so the test has to
    // let events run until it does.
    ASSERT_TRUE(WaitFor([&] { return owner.count(MenuMessageEvent::WM_COMMAND) == 1; }, 5000));
    const auto& cmd = owner.log.back();
    EXPECT_EQ(cmd.wParam, 13u);
    // An id may occur in several menus; the message names the menu that holds the chosen item, not
    // the one that was tracked.
    EXPECT_EQ(cmd.menu, sub);
    DestroyMenu(m);
}

TEST(MenuLoop, EscapeDismissesAndANestedLoopNeedsRecurse)
{
    Owner owner;
    HMENU m = threeItems();
    HMENU other = threeItems();
    // -1 would show that the steps never ran, since the refused call gives 0.
    int nestedPlain = -1;
    whenMenuOpens([&](QWidget* popup) {
        // Called while the first menu's loop is still running and without TPM_RECURSE, so it opens
        // nothing and returns 0. No key is sent for `other`; a loop that did start would wait for
        // one.
        nestedPlain = TrackPopupMenu(other, TPM_RETURNCMD, 10, 10, &owner);
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 100, 100, &owner), 0);
    EXPECT_EQ(nestedPlain, 0);
    // Handle 0 is no menu: the call returns 0 instead of entering a loop.
    EXPECT_EQ(TrackPopupMenu(0, TPM_RETURNCMD, 0, 0, &owner), 0);
    DestroyMenu(m);
    DestroyMenu(other);
}

TEST(MenuLoop, OwnerMeasuresAndPaintsOwnerDrawnItemsAndItemFromPoint)
{
    Owner owner;
    HMENU m = threeItems();
    MENUITEMINFO od;
    // The id and caption are not in the mask and stay. The item's data is set to the menu's
    // handle, a value the measure request can be checked against.
    od.fMask = MIIM_FTYPE | MIIM_DATA;
    od.fType = MFT_OWNERDRAW;
    od.dwItemData = m;
    SetMenuItemInfoW(m, 1, true, od);
    std::vector<DRAWITEMSTRUCT> draws;
    owner.answer = [&](MenuMessageEvent* e) {
        if (e->message == MenuMessageEvent::WM_MEASUREITEM) {
            EXPECT_EQ(e->measure()->itemID, 12u);
            EXPECT_EQ(e->measure()->itemData, quintptr(m));
            e->measure()->itemWidth = 300;
            e->measure()->itemHeight = 40;
            e->handled = true;
        } else if (e->message == MenuMessageEvent::WM_DRAWITEM) {
            // The struct is copied because it belongs to the event. The painter behind hDC is used
            // within this call alone; later checks read the other fields.
            draws.push_back(*e->draw());
            e->draw()->hDC->fillRect(e->draw()->rcItem, Qt::red);
            e->handled = true;
        }
    };
    // Starting values that no right answer has: -1 already means "no item here", so -2 marks a
    // step that did not run.
    int fromPoint = -2, height = 0, width = 0;
    whenMenuOpens([&](QWidget* popup) {
        auto* menu = static_cast<QMenu*>(popup);
        QRect r = menu->actionGeometry(menu->actions().at(1));
        height = r.height();
        width = r.width();
        // Takes screen coordinates, and has to be asked while the popup is open; the same question
        // after the menu has closed gives -1.
        fromPoint = MenuItemFromPoint(&owner, m, popup->mapToGlobal(r.center()));
        // Grabbing renders the popup at once, so the draw requests come even if the screen has not
        // painted it yet.
        popup->grab();
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    TrackPopupMenu(m, TPM_RETURNCMD, 100, 100, &owner);
    EXPECT_EQ(height, 40);
    // A lower bound only: the menu may be wider than the 300 asked for, whereas the height is
    // taken as given.
    EXPECT_GE(width, 300);
    EXPECT_EQ(fromPoint, 1);
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.front().hwndItem, m);
    EXPECT_EQ(draws.front().itemID, 12u);
    EXPECT_EQ(MenuItemFromPoint(&owner, m, QPoint(0, 0)), -1); // not shown any more
    DestroyMenu(m);
}

// A menu is laid out more than once while it opens: the owner is asked for
// each owner-drawn item's size once per opening; an opening that lays the
// menu out anew (an item changed) asks again, keeping no earlier answer.
TEST(MenuLoop, OwnerMeasuresEachItemOncePerOpening)
{
    Owner owner;
    HMENU m = threeItems();
    // Positions 0 and 2 are owner-drawn and 1 is not, so one opening should ask twice.
    for (UINT pos : {0u, 2u}) {
        MENUITEMINFO od;
        od.fMask = MIIM_FTYPE | MIIM_DATA;
        od.fType = MFT_OWNERDRAW;
        od.dwItemData = m;
        SetMenuItemInfoW(m, pos, true, od);
    }
    // Captured by reference in `answer`, so changing it while the menu is open changes the owner's
    // next reply.
    UINT height = 30;
    owner.answer = [&](MenuMessageEvent* e) {
        if (e->message == MenuMessageEvent::WM_MEASUREITEM) {
            e->measure()->itemWidth = 100;
            e->measure()->itemHeight = height;
            e->handled = true;
        }
    };
    const auto heights = [](QWidget* popup) {
        auto* menu = static_cast<QMenu*>(popup);
        return std::pair(menu->actionGeometry(menu->actions().at(0)).height(),
                         menu->actionGeometry(menu->actions().at(2)).height());
    };
    std::pair<int, int> shown;
    whenMenuOpens([&](QWidget* popup) {
        shown = heights(popup);
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    TrackPopupMenu(m, TPM_RETURNCMD, 100, 100, &owner);
    EXPECT_EQ(owner.count(MenuMessageEvent::WM_MEASUREITEM), 2);
    EXPECT_EQ(shown, std::pair(30, 30));

    // Emptied so that the second opening is counted from zero.
    owner.log.clear();
    int asked = -1;
    whenMenuOpens([&](QWidget* popup) {
        // Changed before the item is, so a height of 50 can only come from a request made after
        // this point. Both items end at 50 with two requests in all, so neither was asked before
        // the change. Item 0 is asked again too, though only item 2 got a new caption.
        height = 50;
        MENUITEMINFO text;
        text.fMask = MIIM_STRING;
        text.dwTypeData = QStringLiteral("丙丙(&C)");
        SetMenuItemInfoW(m, 2, true, text);
        // Forces the new layout now; the requests it causes are then in the log before they are
        // counted.
        popup->adjustSize();
        asked = owner.count(MenuMessageEvent::WM_MEASUREITEM);
        shown = heights(popup);
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    TrackPopupMenu(m, TPM_RETURNCMD, 100, 100, &owner);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(shown, std::pair(50, 50));
    DestroyMenu(m);
}

TEST(MenuLoop, OwnerDrawnItemThatOpensASubmenuShowsItsArrow)
{
    // The owner paints both items red; only the one that opens a submenu
    // gets the arrow on top, as a system menu draws it.
    Owner owner;
    const HMENU m = itemAndSubmenu(QStringLiteral("plain"), QStringLiteral("opens")).first;
    for (UINT pos : {0u, 1u}) {
        MENUITEMINFO od;
        // Only the type is in the mask, so the second item keeps its submenu.
        od.fMask = MIIM_FTYPE;
        od.fType = MFT_OWNERDRAW;
        SetMenuItemInfoW(m, pos, true, od);
    }
    owner.answer = [&](MenuMessageEvent* e) {
        if (e->message == MenuMessageEvent::WM_MEASUREITEM) {
            e->measure()->itemWidth = 120;
            e->measure()->itemHeight = 22;
            e->handled = true;
        } else if (e->message == MenuMessageEvent::WM_DRAWITEM) {
            e->draw()->hDC->fillRect(e->draw()->rcItem, Qt::red);
            e->handled = true;
        }
    };
    int plainMarks = -1, openerMarks = -1;
    whenMenuOpens([&](QWidget* popup) {
        auto* menu = static_cast<QMenu*>(popup);
        const QImage shot = popup->grab().toImage();
        // Action geometry is in logical units and the image in device pixels, hence the scaling
        // below.
        const qreal ratio = shot.devicePixelRatio();
        auto marks = [&](QAction* a) {
            const QRect r = menu->actionGeometry(a);
            int n = 0;
            // QRect's bottom and right are the last units inside, so 1 is added before scaling. At
            // a ratio of 2, an item with top 22 and height 22 has bottom 43 and covers image rows
            // 44 to 87.
            for (int y = qRound(r.top() * ratio); y < qRound((r.bottom() + 1) * ratio); ++y)
                for (int x = qRound(r.left() * ratio); x < qRound((r.right() + 1) * ratio); ++x)
                    n += shot.pixel(x, y) != qRgb(255, 0, 0);
            return n;
        };
        plainMarks = marks(menu->actions().at(0));
        openerMarks = marks(menu->actions().at(1));
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    TrackPopupMenu(m, TPM_RETURNCMD, 100, 100, &owner);
    // Not one pixel of the plain item may differ from the owner's red. The opener needs more than
    // 8 that do, so a stray pixel or two does not pass for an arrow.
    EXPECT_EQ(plainMarks, 0);
    EXPECT_GT(openerMarks, 8);
    DestroyMenu(m);
}

TEST(ImageList, StripIsCutIntoCellsWithTheMaskColourTransparent)
{
    QImage strip(48, 16, QImage::Format_RGB32);
    strip.fill(qRgb(255, 0, 255));
    // Column 19 of the strip is column 3 of the second cell, as cells are 16 wide.
    strip.setPixel(16 + 3, 4, qRgb(10, 20, 30));
    HIMAGELIST h = ImageList_Create(16, 16, ILC_COLORDDB | ILC_MASK, 0, 1);
    // Returns the index of the first image added; the 48 pixels of width give three. The mask
    // colour reads the same with red and blue swapped, so this test does not depend on their
    // order.
    EXPECT_EQ(ImageList_AddMasked(h, strip, 0xFF00FF), 0);
    EXPECT_EQ(ImageList_GetImageCount(h), 3);
    QImage target(16, 16, QImage::Format_ARGB32);
    target.fill(qRgb(1, 2, 3));
    QPainter p(&target);
    // Image 1 holds the one pixel that is not masked. Index 3 is one past the last and is refused.
    EXPECT_TRUE(ImageList_Draw(h, 1, &p, 0, 0, ILD_TRANSPARENT));
    EXPECT_FALSE(ImageList_Draw(h, 3, &p, 0, 0, ILD_TRANSPARENT));
    // The painter has to finish before the target's pixels are read.
    p.end();
    EXPECT_EQ(target.pixel(3, 4), qRgb(10, 20, 30));
    // A masked pixel leaves the target's own colour in place.
    EXPECT_EQ(target.pixel(0, 0), qRgb(1, 2, 3));
    // An empty icon is not added, and an index out of range gives a null icon.
    EXPECT_EQ(ImageList_ReplaceIcon(h, -1, QIcon()), -1);
    EXPECT_TRUE(ImageList_GetIcon(h, 9, 0).isNull());
    EXPECT_TRUE(ImageList_Destroy(h));
    EXPECT_FALSE(ImageList_IsValid(h));
    // A list with cells of no width is not created; 0 is the invalid handle.
    EXPECT_EQ(ImageList_Create(0, 16, 0, 0, 1), 0u);
}

TEST(MenuLoop, AlignmentFlagsPlaceTheMenuAndNoNotifyKeepsTheOwnerOut)
{
    Owner owner;
    HMENU m = threeItems();
    struct Case {
        UINT flags;
        // Which edge of the popup should lie on the given point: the right one instead of the
        // left, the bottom one instead of the top.
        bool right, bottom;
    } cases[] = {{0, false, false}, {TPM_RIGHTALIGN | TPM_BOTTOMALIGN, true, true}, {TPM_RIGHTALIGN, true, false}};
    for (const Case& c : cases) {
        QRect shown;
        whenMenuOpens([&](QWidget* popup) {
            shown = popup->geometry();
            QTest::keyClick(popup, Qt::Key_Escape);
        });
        TrackPopupMenu(m, c.flags | TPM_RETURNCMD, 400, 300, &owner);
        // QRect's right() is left + width - 1, so 1 is added: a menu 100 wide that ends at 400
        // covers 300 to 399.
        EXPECT_EQ(c.right ? shown.right() + 1 : shown.left(), 400) << c.flags;
        EXPECT_EQ(c.bottom ? shown.bottom() + 1 : shown.top(), 300) << c.flags;
    }
    owner.log.clear();
    whenMenuOpens([](QWidget* popup) {
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    // The choice still comes back, here the first item, but the owner hears neither of the opening
    // nor of the highlight. Pending events are run before the log is checked, so a posted message
    // would be seen too.
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD | TPM_NONOTIFY, 100, 100, &owner), 11);
    QCoreApplication::processEvents();
    EXPECT_TRUE(owner.log.empty());
    DestroyMenu(m);
}

TEST(MenuLoop, LeftOutOfASubmenuHighlightsItsOpenerAgainButAChoiceDoesNot)
{
    Owner owner;
    HMENU m = CreatePopupMenu();
    HMENU sub = threeItems();
    AppendMenuW(m, MF_STRING, 1, QStringLiteral("一"));
    AppendMenuW(m, MF_POPUP, sub, QStringLiteral("子(&S)"));
    size_t afterLeft = 0;
    whenMenuOpens([&](QWidget* popup) {
        QTest::keyClick(popup, Qt::Key_S);
        QWidget* inner = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (inner = QApplication::activePopupWidget()) != popup && inner; }, 5000));
        QTest::keyClick(inner, Qt::Key_Down);
        QTest::keyClick(inner, Qt::Key_Left); // closes the submenu only
        ASSERT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() == popup; }, 5000));
        // The highlight of the opener may come by a posted event, so these are run before the
        // log's length is taken.
        ASSERT_TRUE(WaitForPostedEvents());
        afterLeft = owner.log.size();
        // Into the submenu again and choose there.
        QTest::keyClick(popup, Qt::Key_Right);
        ASSERT_TRUE(WaitFor([&] { return (inner = QApplication::activePopupWidget()) != popup && inner; }, 5000));
        QTest::keyClick(inner, Qt::Key_C);
    });
    EXPECT_NE(TrackPopupMenu(m, 0, 50, 50, &owner), 0);
    ASSERT_TRUE(WaitFor([&] { return owner.count(MenuMessageEvent::WM_COMMAND) == 1; }, 5000));
    ASSERT_GE(afterLeft, 1u);
    // After Left the last highlight is the submenu's opener in the parent.
    std::vector<Owner::Msg> selectsBeforeLeft;
    // Despite the vector's name, this range includes the messages that Left itself caused.
    for (size_t i = 0; i < afterLeft; ++i)
        if (owner.log[i].message == MenuMessageEvent::WM_MENUSELECT)
            selectsBeforeLeft.push_back(owner.log[i]);
    ASSERT_FALSE(selectsBeforeLeft.empty());
    EXPECT_EQ(HMENU(selectsBeforeLeft.back().lParam), m);
    // For an item that opens a submenu the low word is a position, not an id. The other item here
    // has id 1, so the value alone is ambiguous; MF_POPUP in the high word settles it.
    EXPECT_EQ(LOWORD(selectsBeforeLeft.back().wParam), 1u); // position of the opener
    EXPECT_TRUE(HIWORD(selectsBeforeLeft.back().wParam) & MF_POPUP);
    // After the choice in the submenu no highlight of the parent follows:
    // the last one with a menu names the submenu.
    HMENU lastMenu = 0;
    // The close notice has no menu in lParam and is passed over, or it would hide the last real
    // highlight.
    for (const auto& msg : owner.log)
        if (msg.message == MenuMessageEvent::WM_MENUSELECT && msg.lParam != 0)
            lastMenu = HMENU(msg.lParam);
    EXPECT_EQ(lastMenu, sub);
    EXPECT_EQ(owner.log.back().menu, sub);
    DestroyMenu(m);
}

// A menu taller than the screen takes columns; one whose columns would run
// past the screen's width scrolls instead. Either way it lies on the screen
// and its last item can be reached and chosen from the keyboard.
TEST(MenuLoop, AMenuOfMoreItemsThanTheScreenHoldsKeepsEachWithinReach)
{
    Owner owner;
    // Three forms by length: one column that fits, columns side by side, and one scrolling column.
    // `columns` is checked by the popup being more than twice as wide as its last item.
    struct Case {
        int items;
        bool columns;
    } cases[] = {{8, false}, {120, true}, {3000, false}};
    for (const Case& c : cases) {
        HMENU m = CreatePopupMenu();
        for (int i = 0; i < c.items; ++i)
            AppendMenuW(m, MF_STRING, UINT(100 + i), QStringLiteral("链接 %1").arg(i, 5, 10, QLatin1Char('0')));
        QRect shown, screen, last;
        whenMenuOpens([&](QWidget* popup) {
            auto* menu = qobject_cast<QMenu*>(popup);
            ASSERT_NE(menu, nullptr);
            shown = popup->geometry();
            screen = popup->screen()->availableGeometry();
            // End goes to the last item of a menu that scrolls; Up from no
            // item goes round to the last one in any menu.
            QTest::keyClick(popup, Qt::Key_End);
            // Up is sent only if End highlighted nothing; after End it would move off the last
            // item.
            if (!menu->activeAction())
                QTest::keyClick(popup, Qt::Key_Up);
            QAction* end = menu->actions().constLast();
            // Measured after the keys, because a scrolling menu moves its items as the highlight
            // goes to the end.
            last = QRect(menu->mapToGlobal(menu->actionGeometry(end).topLeft()), menu->actionGeometry(end).size());
            // Escape when the last item is not the one highlighted: the loop ends either way, and
            // the result 0 then fails the check below.
            QTest::keyClick(popup, menu->activeAction() == end ? Qt::Key_Return : Qt::Key_Escape);
        });
        // Ids start at 100, so the last of 8 items is 107.
        EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 100, 100, &owner), 100 + c.items - 1) << c.items;
        // Within the screen's width, and its last item shown where it can
        // be clicked.
        EXPECT_TRUE(shown.left() >= screen.left() && shown.right() <= screen.right()) << c.items << ": " << shown.width();
        EXPECT_TRUE(screen.contains(last.center())) << c.items << ": " << last.y() << " in " << screen.height();
        EXPECT_TRUE(shown.contains(last)) << c.items << ": " << last.y() << " " << last.height();
        // Columns side by side only where they fit; one column otherwise.
        EXPECT_EQ(shown.width() > 2 * last.width(), c.columns) << c.items;
        DestroyMenu(m);
    }
}

// A menu filled while it is open (a folder's listing that came late) moves
// back onto the screen as it grows, its columns included. Opened low on
// the screen, near its right edge.
TEST(MenuLoop, AMenuFilledWhileOpenStaysOnTheScreen)
{
    Owner owner;
    for (const int added : {20, 60}) {
        HMENU m = CreatePopupMenu();
        AppendMenuW(m, MF_STRING, 1, QStringLiteral("第一项"));
        QRect shown, screen, last;
        whenMenuOpens([&](QWidget* popup) {
            auto* menu = qobject_cast<QMenu*>(popup);
            ASSERT_NE(menu, nullptr);
            for (int i = 0; i < added; ++i)
                AppendMenuW(m, MF_STRING, UINT(2 + i), QStringLiteral("链接 %1").arg(i, 5, 10, QLatin1Char('0')));
            // Lets the popup take its new size and place before its geometry is read.
            QCoreApplication::processEvents();
            shown = popup->geometry();
            screen = popup->screen()->availableGeometry();
            QTest::keyClick(popup, Qt::Key_Up); // round to the last item
            QAction* end = menu->actions().constLast();
            last = QRect(menu->mapToGlobal(menu->actionGeometry(end).topLeft()), menu->actionGeometry(end).size());
            QTest::keyClick(popup, menu->activeAction() == end ? Qt::Key_Return : Qt::Key_Escape);
        });
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Opened 150 from the right edge and 100 above the bottom, so the grown menu has to move.
        // The last id is added + 1, as item 1 was there first: 21 for 20 added.
        EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, area.right() - 150, area.bottom() - 100, &owner), added + 1)
            << added;
        EXPECT_TRUE(screen.contains(shown)) << added << ": " << shown.x() << "," << shown.y() << " " << shown.width()
                                            << "x" << shown.height() << " in " << screen.width() << "x"
                                            << screen.height();
        EXPECT_TRUE(screen.contains(last.center())) << added;
        DestroyMenu(m);
    }
}

namespace {

// Numbered from 0 and padded to six digits, so captions up to 999999 have the same length.
QString linkText(int i) { return QStringLiteral("链接 %1").arg(i, 6, 10, QLatin1Char('0')); }

// A menu of `count` links, ids 1 to count.
HMENU linkMenu(int count)
{
    // Item i has id i + 1, since 0 is what TrackPopupMenu returns for no choice.
    HMENU m = CreatePopupMenu();
    for (int i = 0; i < count; ++i)
        AppendMenuW(m, MF_STRING, UINT(i + 1), linkText(i));
    return m;
}

QString activeText(QWidget* popup)
{
    // Empty when nothing is highlighted. The popup must be a QMenu; the cast is not checked.
    const QAction* a = qobject_cast<QMenu*>(popup)->activeAction();
    return a ? a->text() : QString();
}

void wheelDown(QWidget* popup)
{
    // One notch down, -120 in Qt's units. sendEvent delivers it directly, so the menu has handled
    // it on return.
    const QPointF at(10, 10);
    QWheelEvent wheel(at, popup->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(popup, &wheel);
}

} // namespace

// A menu of 100,000 items shows a window of them, as many as one column on
// the screen holds, and never an action per item: the keys and the mouse
// wheel move the window over every item, the owner hears of the item
// highlighted, and the item chosen is the one shown. A menu filled while it
// is open, told first how many items come, keeps that form as they come.
TEST(MenuLoop, AMenuOfVeryManyItemsShowsAWindowOfThemOverEveryItem)
{
    Owner owner;
    const int count = 100000;
    const HMENU m = linkMenu(count);
    int rows = 0;
    QStringList seen;
    QRect shown, screen;
    whenMenuOpens([&](QWidget* popup) {
        // The popup has an action for each row it shows, not for each item, so this is the
        // window's size. Later positions are reckoned from it, as it depends on the screen.
        rows = int(qobject_cast<QMenu*>(popup)->actions().size());
        shown = popup->geometry();
        screen = popup->screen()->availableGeometry();
        const auto key = [&](Qt::Key k) {
            QTest::keyClick(popup, k);
            seen << activeText(popup);
        };
        key(Qt::Key_End);
        key(Qt::Key_PageUp);
        key(Qt::Key_Home);
        key(Qt::Key_Up);   // round to the last item
        key(Qt::Key_Down); // and to the first
        // As many steps as there are rows, from item 0, lead to item `rows`, the first one below
        // the opening window. With 40 rows showing items 0 to 39 the highlight ends on item 40, so
        // the window must have moved.
        for (int i = 0; i < rows; ++i)
            QTest::keyClick(popup, Qt::Key_Down);
        seen << activeText(popup);
        // A notch moves the highlight by three items, from `rows` to `rows` + 3.
        wheelDown(popup);
        seen << activeText(popup);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    const int chosen = TrackPopupMenu(m, TPM_RETURNCMD, 100, 100, &owner);
    ASSERT_GT(rows, 2);
    EXPECT_LT(rows, 500);
    EXPECT_TRUE(screen.contains(shown)) << shown.height() << " in " << screen.height();
    // PageUp from the end lands on the first row of the last window, item count - rows.
    EXPECT_EQ(seen, (QStringList{linkText(count - 1), linkText(count - rows), linkText(0), linkText(count - 1),
                                 linkText(0), linkText(rows), linkText(rows + 3)}));
    // One more than the item's number, as ids start at 1: with 40 rows, item 43 has id 44.
    EXPECT_EQ(chosen, rows + 3 + 1);
    // The owner was told of the item highlighted last.
    HMENU lastMenu = 0;
    quintptr lastSelect = 0;
    for (const auto& msg : owner.log)
        if (msg.message == MenuMessageEvent::WM_MENUSELECT && msg.lParam != 0) {
            lastMenu = HMENU(msg.lParam);
            lastSelect = msg.wParam;
        }
    EXPECT_EQ(lastMenu, m);
    // The low word holds 16 bits, which is enough for this id though not for those at the menu's
    // end: 100000 would read as 34464.
    EXPECT_EQ(LOWORD(lastSelect), UINT(rows + 3 + 1));
    DestroyMenu(m);

    // Filled while open.
    HMENU filled = CreatePopupMenu();
    // Told while the menu is still empty. Just 10 items are in it when it opens, so their number
    // alone would not call for a window.
    ASSERT_TRUE(ExpectMenuItems(filled, 5000));
    for (int i = 0; i < 10; ++i)
        AppendMenuW(filled, MF_STRING, UINT(i + 1), linkText(i));
    int actions = 0;
    QString last;
    whenMenuOpens([&](QWidget* popup) {
        for (int i = 10; i < 5000; ++i)
            AppendMenuW(filled, MF_STRING, UINT(i + 1), linkText(i));
        actions = int(qobject_cast<QMenu*>(popup)->actions().size());
        QTest::keyClick(popup, Qt::Key_End);
        last = activeText(popup);
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    EXPECT_EQ(TrackPopupMenu(filled, TPM_RETURNCMD, 100, 100, &owner), 0);
    // The same number of rows as with 100,000 items: the window's size follows the screen, not the
    // number of items.
    EXPECT_EQ(actions, rows);
    EXPECT_EQ(last, linkText(4999));
    DestroyMenu(filled);
}

// The rows of a windowed menu change together as it scrolls, and the menu is
// laid out for what they show then: scrolled to its end, the row of the
// separator before the commands is a separator's height, and a row showing a
// caption far longer than the rest widens the menu.
TEST(MenuLoop, AWindowedMenuIsLaidOutForTheRowsItShowsAfterAScroll)
{
    Owner owner;
    const int count = 2000;
    const HMENU m = linkMenu(count);
    // The long caption is at position 2000, the separator at 2001 and the command at 2002, all far
    // below the rows shown at the opening. They can affect the layout only after the scroll to the
    // end.
    AppendMenuW(m, MF_STRING, UINT(count + 1), linkText(count) + QString(60, QLatin1Char('W')));
    AppendMenuW(m, MF_SEPARATOR, 0, QString());
    AppendMenuW(m, MF_STRING, UINT(count + 3), QStringLiteral("打开本层链接"));
    int textRow = 0, separatorRow = -1, widthBefore = 0, widthAfter = 0;
    whenMenuOpens([&](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        widthBefore = menu->width();
        textRow = menu->actionGeometry(menu->actions().first()).height();
        QTest::keyClick(popup, Qt::Key_End);
        const QList<QAction*> rows = menu->actions();
        // The command is in the last row, so the separator is in the one before it. EXPECT lets
        // the steps go on to Escape, which ends the menu's loop, and the size is tested again
        // before the row is read.
        EXPECT_TRUE(rows.size() > 2 && rows[rows.size() - 2]->isSeparator());
        if (rows.size() > 2)
            separatorRow = menu->actionGeometry(rows[rows.size() - 2]).height();
        widthAfter = menu->width();
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 100, 100, &owner), 0);
    EXPECT_GT(textRow, 0);
    // Still -1 if the row was never read. A height of 0 is allowed; it just has to be less than a
    // text row's.
    EXPECT_GE(separatorRow, 0);
    EXPECT_LT(separatorRow, textRow);
    EXPECT_GT(widthAfter, widthBefore);
    DestroyMenu(m);
}
