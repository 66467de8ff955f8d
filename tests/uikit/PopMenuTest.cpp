// cPopMenu over the menu layer, cSmpMenu, and the shared menu functions.
#include "MenuFixture.h"
#include "uikit/cPopMenu.h"
#include "uikit/cSmpMenu.h"
#include "uikit/mMenuItemAccess.h"
#include "platform/menuTheme.h"
#include "support/Wait.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTest>
#include <QTimer>

namespace {
// Builds a three-item menu: command 10 at position 0, then the submenus A and B at positions 1 and
// 2, holding the commands 1 and 2. The submenu handles go out through a and b so that a test can
// still ask IsMenu about them once the parent has let them go.
HMENU menuWithSubmenus(HMENU* a, HMENU* b)
{
    HMENU m = CreatePopupMenu();
    *a = CreatePopupMenu();
    *b = CreatePopupMenu();
    AppendMenuW(*a, 0, 1, QStringLiteral("a1"));
    AppendMenuW(*b, 0, 2, QStringLiteral("b1"));
    AppendMenuW(m, 0, 10, QStringLiteral("x"));
    AppendMenuW(m, MF_POPUP, *a, QStringLiteral("A"));
    AppendMenuW(m, MF_POPUP, *b, QStringLiteral("B"));
    return m;
}
} // namespace

using PopMenu = MenuFixture;

TEST_F(PopMenu, ReleasingDestroysTheAdoptedMenuUnlessNODestroy)
{
    HMENU a, b;
    HMENU m = menuWithSubmenus(&a, &b);
    {
        cPopMenu w;
        EXPECT_TRUE(w.Create(a));
        EXPECT_EQ(w.hwnd(), a);
    }
    // The wrapper destroyed the handle it was given although m still lists it as a submenu:
    // adopting a handle means owning it.
    EXPECT_FALSE(IsMenu(a));
    {
        cPopMenu w;
        w.Create(b);
        w.NODestroy = true;
    }
    EXPECT_TRUE(IsMenu(b));
    // The item inside is still there too, so b was left untouched and not emptied.
    EXPECT_EQ(GetMenuItemCount(b), 1);
    // A second Create destroys the first handle even with NODestroy set.
    cPopMenu w;
    w.NODestroy = true;
    w.Create(0);
    // The handle has to be kept here, because hwnd() answers with the new menu after the second
    // Create.
    HMENU first = w.hwnd();
    EXPECT_TRUE(w.Create(0));
    EXPECT_FALSE(IsMenu(first));
    DestroyMenu(m);
}

TEST_F(PopMenu, ClearItemsDestroysSubmenusRemoveItemsKeepsThem)
{
    HMENU a, b;
    cPopMenu w;
    w.Create(menuWithSubmenus(&a, &b));
    // A start past the last item (5 in a menu of 3) removes nothing.
    w.RemoveItems(5, 3);
    EXPECT_EQ(w.GetItemCount(), 3);
    // Takes out positions 1 and 2, which are both submenus, and leaves command 10.
    w.RemoveItems(1, 2);
    EXPECT_EQ(w.GetItemCount(), 1);
    EXPECT_TRUE(IsMenu(a));
    EXPECT_TRUE(IsMenu(b));
    // The detached handles are hung in again, which works because RemoveItems left them alive;
    // ClearItems then has submenus to destroy.
    w.Add(QStringLiteral("A"), MF_POPUP, a);
    w.Add(QStringLiteral("B"), MF_POPUP, b);
    w.ClearItems();
    EXPECT_EQ(w.GetItemCount(), 0);
    EXPECT_FALSE(IsMenu(a));
    EXPECT_FALSE(IsMenu(b));
}

TEST_F(PopMenu, ItemOperationsByPositionAndCommand)
{
    cPopMenu w;
    w.Create(0);
    // Add appends, Add2 inserts before an item named by position (true) or by command (false). Id
    // 10 goes before position 0 and id 15 before command 12, so the ids end up as 10, 11, 15, 12,
    // separator, 13.
    w.Add(QStringLiteral("一"), 0, 11);
    w.Add(QStringLiteral("二"), 0, 12, true);
    w.Add(QString(), MF_SEPARATOR, 0);
    w.Add(QStringLiteral("三"), MF_GRAYED, 13);
    w.Add2(QStringLiteral("零"), 0, true, 0, 10);
    w.Add2(QStringLiteral("一半"), 12, false, MF_CHECKED, 15);
    ASSERT_EQ(w.GetItemCount(), 6);
    EXPECT_EQ(GetMenuItemID(w.hwnd(), 0), 10u);
    EXPECT_EQ(GetMenuItemID(w.hwnd(), 2), 15u);
    // Command 12 became the default through the last argument of its Add, and the two later
    // insertions did not move that mark to another item.
    EXPECT_EQ(GetMenuDefaultItem(w.hwnd(), 0, 0), 12u);
    EXPECT_EQ(w.GetItemState(15) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(w.GetItemState(999), 0xFFFFFFFFu);

    // The closing flag differs between the methods: true means by command for EnableItem,
    // CheckItem, SetDefault and DeleteItem, but by position for SetItemID and GetItemParam.
    w.EnableItem(13, true, true);
    EXPECT_EQ(w.GetItemState(13) & MF_GRAYED, 0u);
    w.EnableItem(0, false, false);
    EXPECT_EQ(w.GetItemState(10) & (MF_GRAYED | MF_DISABLED), MF_GRAYED | MF_DISABLED);
    w.CheckItem(1, true, false);
    EXPECT_TRUE(w.GetItemState(11) & MF_CHECKED);

    // Four items, the third gets the bullet alone.
    cPopMenu r;
    r.Create(0);
    // All four start checked, so CheckRadioItem has to clear the other three as well as set its
    // own.
    for (int i = 0; i < 4; ++i)
        r.Add(QString::number(i), MF_CHECKED, quintptr(100 + i));
    r.CheckRadioItem(2, false);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bool(r.GetItemState(UINT(100 + i)) & MF_CHECKED), i == 2) << i;
    EXPECT_TRUE(r.GetItemState(102) & MFT_RADIOCHECK);
    // The bullet type has to go with the check mark; left behind, it would turn a later plain
    // check into a bullet.
    r.UnCheckAll();
    EXPECT_EQ(r.GetItemState(102) & (MF_CHECKED | MFT_RADIOCHECK), 0u);

    EXPECT_TRUE(w.SetDefault(0, false));
    EXPECT_EQ(GetMenuDefaultItem(w.hwnd(), 1, 0), 0u);
    // Position 1 holds command 11, which becomes 77; the next calls reach the same item by its new
    // id and by its position.
    w.SetItemID(77, 1, true);
    EXPECT_EQ(GetMenuItemID(w.hwnd(), 1), 77u);
    w.SetItemParam(0x5151, 77, false);
    EXPECT_EQ(w.GetItemParam(1, true), 0x5151u);
    w.DeleteItem(77, true);
    EXPECT_EQ(w.GetItemCount(), 5);

    // Without a menu nothing happens and the answers are empty.
    cPopMenu none;
    none.Add(QStringLiteral("x"), 0, 1);
    EXPECT_EQ(none.GetItemCount(), 0);
    // No menu gives 0, whereas an unknown id in an existing menu gives all bits set, as with 999
    // above.
    EXPECT_EQ(none.GetItemState(1), 0u);
    EXPECT_FALSE(none.SetDefault(1, true));
    EXPECT_EQ(none.GetItemParam(1, false), 0u);
    EXPECT_EQ(none.Popup(false, 0, 0, TPM_RETURNCMD), 0);
}

TEST_F(PopMenu, PopupReturnsTheChosenIdAndAutoPosUsesTheCursor)
{
    MenuOwnerWindow owner;
    cPopMenu w;
    w.Create(0);
    w.Add(QStringLiteral("转到(&T)"), 0, 101, true);
    w.Add(QStringLiteral("上一级(&U)"), 0, 102);
    w.setParent(&owner);
    QPoint shownAt(-1, -1);
    // Popup does not return until a choice is made, so the key press is queued beforehand and runs
    // from the event loop while the menu is open. The position is noted there as well, before the
    // popup closes.
    QTimer::singleShot(0, [&] {
        QWidget* popup = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (popup = QApplication::activePopupWidget()) != nullptr; }, 5000));
        shownAt = popup->pos();
        QTest::keyClick(popup, Qt::Key_U);
    });
    const QPoint cursor = QCursor::pos();
    // The U key picks the item with the mnemonic &U, id 102, and not the default item 101. The
    // coordinates lie 500 and 400 pixels off the cursor, so a popup that used them would fail the
    // distance check below.
    EXPECT_EQ(w.Popup(true, cursor.x() + 500, cursor.y() + 400, TPM_RETURNCMD), 102);
    EXPECT_LE((shownAt - cursor).manhattanLength(), 2);
    EXPECT_EQ(owner.initialised, std::vector<HMENU>{w.hwnd()});
}

TEST_F(PopMenu, SmpMenuByPositionAndMenuData)
{
    HMENU m = CreatePopupMenu();
    AppendMenuW(m, 0, 12, QStringLiteral("脱机工作(&W)"));
    AppendMenuW(m, 0, 13, QStringLiteral("退出(&X)"));
    cSmpMenu s;
    // The item is named by position here: 1 is command 13, which EnableItem then greys. ResetId
    // moves the same object on to another item.
    s.Ini(m, 1, false);
    s.EnableItem(false);
    EXPECT_TRUE(GetMenuState(m, 13, MF_BYCOMMAND) & MF_GRAYED);
    s.ResetId(12, true);
    s.CheckItem(true);
    EXPECT_TRUE(s.GetCheckState());
    s.ResetId(99, true);
    s.CheckItem(true); // no such item: nothing changes
    EXPECT_FALSE(s.GetCheckState());

    EXPECT_EQ(GetMenuData(m), 0u);
    EXPECT_TRUE(SetMenuData(m, 3));
    EXPECT_EQ(GetMenuData(m), 3u);
    EXPECT_FALSE(SetMenuData(0, 3));

    // The arguments are the item, whether it is a position, the bits to clear and the bits to set.
    // Position 1 and command 13 are the same item, so the second call undoes the first.
    SetMenuItemTypeBits(m, 1, true, 0, MFT_MENUBARBREAK);
    EXPECT_TRUE(GetMenuState(m, 13, MF_BYCOMMAND) & MF_MENUBARBREAK);
    SetMenuItemTypeBits(m, 13, false, MFT_MENUBARBREAK, 0);
    EXPECT_FALSE(GetMenuState(m, 13, MF_BYCOMMAND) & MF_MENUBARBREAK);
    DestroyMenu(m);
}

TEST_F(PopMenu, MenuItemHeightFollowsTheThemeOrTheMenuLine)
{
    uxmenu::SetThemeActive(false);
    // Without a theme: the menu font's line and 5 pixels, never below 19.
    const QFont saved = QApplication::font("QMenu");
    struct Case {
        int pixelSize;
        bool floored;
    };
    for (const Case c : {Case{6, true}, Case{40, false}}) {
        QFont f = saved;
        f.setPixelSize(c.pixelSize);
        QApplication::setFont(f, "QMenu");
        const int line = QFontMetrics(f).height() + 5;
        // Font heights depend on the machine, so this makes sure that each size really falls on
        // its side of 19 before the result is judged.
        ASSERT_EQ(line < 19, c.floored) << c.pixelSize;
        EXPECT_EQ(GetMenuItemHeight(), c.floored ? 19 : line) << c.pixelSize;
    }
    // The font is set for the whole application and would otherwise carry over into later tests.
    QApplication::setFont(saved, "QMenu");
    uxmenu::SetThemeActive(true);
    QSize item;
    auto t = uxmenu::OpenThemeData(QStringLiteral("Menu"));
    uxmenu::GetThemePartSize(t, uxmenu::MENU_POPUPITEM, 1, &item);
    uxmenu::CloseThemeData(t);
    EXPECT_EQ(GetMenuItemHeight(), item.height());
}

TEST_F(PopMenu, CopyMenuItemsKeepsStructureStatesAndUnicodeCaptions)
{
    HMENU src = CreatePopupMenu();
    HMENU inner = CreatePopupMenu();
    AppendMenuW(inner, MF_CHECKED | MF_GRAYED, 5, QStringLiteral("한국어 €"));
    AppendMenuW(src, 0, 1, QStringLiteral("简体中文(&G)"));
    AppendMenuW(src, MF_SEPARATOR, 0, QString());
    AppendMenuW(src, MF_POPUP, inner, QStringLiteral("Ελληνικά"));
    // The range runs from position 0 to 0, so the first item alone gets the check and the bullet
    // type that the copy must keep.
    CheckMenuRadioItem(src, 0, 0, 0, MF_BYPOSITION);

    HMENU dst = 0;
    // A target of 0 makes the function create the menu and hand it back through dst; 101 is stored
    // as menu data on the copy and on its copied submenu.
    ASSERT_TRUE(CopyMenuItems(src, dst, 101));
    ASSERT_NE(dst, 0u);
    EXPECT_EQ(GetMenuData(dst), 101u);
    ASSERT_EQ(GetMenuItemCount(dst), 3);
    EXPECT_EQ(GetMenuItemID(dst, 0), 1u);
    EXPECT_EQ(GetMenuState(dst, 0, MF_BYPOSITION) & (MF_CHECKED | MFT_RADIOCHECK), MF_CHECKED | MFT_RADIOCHECK);
    EXPECT_TRUE(GetMenuState(dst, 1, MF_BYPOSITION) & MF_SEPARATOR);
    HMENU copiedInner = GetSubMenu(dst, 2);
    ASSERT_NE(copiedInner, 0u);
    // The submenu is copied, not shared, so source and copy can be destroyed independently.
    EXPECT_NE(copiedInner, inner);
    EXPECT_EQ(GetMenuData(copiedInner), 101u);
    QString text;
    GetMenuStringW(dst, 2, &text, 100, MF_BYPOSITION);
    EXPECT_EQ(text, QStringLiteral("Ελληνικά"));
    GetMenuStringW(copiedInner, 5, &text, 100, MF_BYCOMMAND);
    EXPECT_EQ(text, QStringLiteral("한국어 €"));
    EXPECT_EQ(GetMenuState(copiedInner, 5, MF_BYCOMMAND) & (MF_CHECKED | MF_GRAYED), MF_CHECKED | MF_GRAYED);

    // Copying again into the same menu empties it first.
    HMENU again = dst;
    ASSERT_TRUE(CopyMenuItems(src, again, 7));
    // The caller's handle stays valid: the menu is refilled in place, giving 3 items and not 6,
    // while the submenu of the first copy is destroyed.
    EXPECT_EQ(again, dst);
    EXPECT_EQ(GetMenuItemCount(dst), 3);
    EXPECT_FALSE(IsMenu(copiedInner));
    EXPECT_EQ(GetMenuData(dst), 7u);

    HMENU none = 0;
    // A null source fails before a target is created, so none stays 0 and there is nothing to
    // destroy.
    EXPECT_FALSE(CopyMenuItems(0, none, 1));
    EXPECT_EQ(none, 0u);
    DestroyMenu(src);
    DestroyMenu(dst);
}
