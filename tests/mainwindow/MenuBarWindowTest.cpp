// The menu bar's work on the real main window (offscreen): the pop-ups made
// at load, pop-ups prepared before they open, and the keys that reach the
// window while no menu is open.
#include "BarsFixture.h"

#include "mainwindow/mMenuBar.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "support/Wait.h"
#include "uikit/cPopMenu.h"

#include <QComboBox>

namespace {

class MenuBarWindow : public BarsFixture {
protected:
    frmBrowser* page(int slot) const
    {
        const auto& rec = mainGlobals().gPages[size_t(slot)];
        return rec ? rec->webForm : nullptr;
    }
};

TEST_F(MenuBarWindow, PopupsMadeAtLoadAndTheFavouritesPopups)
{
    MDIFrmMain& w = openWindow();
    UikitGlobals& u = uikitGlobals();
    ASSERT_TRUE(w.TabMenu().hwnd() && w.TrayMenu() && w.TurnToMenu());
    EXPECT_EQ(GetMenuItemID(w.TabMenu().hwnd(), 0), 8u);      // 关闭标签(&C)
    EXPECT_EQ(GetMenuItemID(w.TrayMenu()->hwnd(), 2), 102u);    // 退出(&X)
    EXPECT_EQ(GetMenuDefaultItem(w.TrayMenu()->hwnd(), 0, 0), 101u);
    EXPECT_EQ(GetMenuItemID(w.TurnToMenu()->hwnd(), 2), 103u);  // 新页面(&N)
    EXPECT_EQ(GetMenuDefaultItem(w.TurnToMenu()->hwnd(), 0, 0), 101u);
    // Each is its own menu: taking them out of the resource left them whole.
    EXPECT_NE(w.TabMenu().hwnd(), w.TrayMenu()->hwnd());
    EXPECT_EQ(w.hMnuFavorite, GetSubMenu(u.gMainMenu, 2));
    EXPECT_EQ(w.hMnuMoreFav, u.gRecentVisitMenu->hwnd());
    EXPECT_EQ(w.hMnuReopen, u.gRecentClosedMenu->hwnd());
}

TEST_F(MenuBarWindow, DownloadControlAndEncodingPopupsArePreparedFromThePage)
{
    MDIFrmMain& w = openWindow();
    MainGlobals& g = mainGlobals();
    UikitGlobals& u = uikitGlobals();
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage > 0; }));
    frmBrowser* f = page(g.gActivePage);
    ASSERT_TRUE(f);
    const HMENU dl = u.gDlctlMenu->hwnd();
    f->setDL_Image(false);
    f->setDL_Script(true);
    w.SubCls_INITMENUPOPUP(dl);
    EXPECT_FALSE(GetMenuState(dl, 0, MF_BYPOSITION) & MF_CHECKED); // 下载图片
    EXPECT_TRUE(GetMenuState(dl, 3, MF_BYPOSITION) & MF_CHECKED);  // 允许脚本
    f->setDL_Image(true);
    w.SubCls_INITMENUPOPUP(dl);
    EXPECT_TRUE(GetMenuState(dl, 0, MF_BYPOSITION) & MF_CHECKED);

    // With no page the encoding pop-up holds the one disabled item "none".
    const HMENU enc = u.gEncodingMenu->hwnd();
    const int pages = g.gPageCount;
    g.gPageCount = 0;
    w.SubCls_INITMENUPOPUP(enc);
    g.gPageCount = pages;
    ASSERT_EQ(GetMenuItemCount(enc), 1);
    QString text;
    GetMenuStringW(enc, 0, &text, 64, MF_BYPOSITION);
    EXPECT_EQ(text, QStringLiteral("none"));
    EXPECT_EQ(GetMenuItemID(enc, 0), 0u);
    EXPECT_TRUE(GetMenuState(enc, 0, MF_BYPOSITION) & MF_GRAYED);
}

TEST_F(MenuBarWindow, KeysWithoutAnOpenMenu)
{
    MDIFrmMain& w = openWindow();
    MainGlobals& g = mainGlobals();
    ASSERT_TRUE(frontPageLoaded()) << "the first page did not load";

    // Alt+Z with nothing closed is used up and opens nothing.
    EXPECT_EQ(w.DropMenu_KeyDown(vk::Z, kKeyDataAltDown), 1);
    EXPECT_EQ(g.gPageCount, 1);

    // A closed page comes back with Alt+Z, where a typed address would go
    // (here the current page).
    bool back = false;
    const int slot = w.NewWebbrowser(QStringLiteral("about:blank?closed"), nullptr, back, false, -1, false);
    ASSERT_GT(slot, 0);
    ASSERT_TRUE(WaitFor([&] { return page(slot) && page(slot)->GetWebUrl() == QStringLiteral("about:blank?closed"); }));
    w.UnloadBrowser(slot);
    ASSERT_EQ(g.gPageCount, 1);
    EXPECT_EQ(w.DropMenu_KeyDown(vk::Z, kKeyDataAltDown), 1);
    EXPECT_TRUE(WaitFor([&] {
        frmBrowser* current = page(g.gActivePage);
        return current && current->GetWebUrl() == QStringLiteral("about:blank?closed");
    }));

    // F6 in full-screen mode is left alone; outside it goes to the address box.
    g.gFullScreen = true;
    EXPECT_EQ(w.DropMenu_KeyDown(vk::F6, 0), 0);
    g.gFullScreen = false;
    EXPECT_EQ(w.DropMenu_KeyDown(vk::F6, 0), 1);
    EXPECT_EQ(g.gFocusState, 1);

    // Keys go to the menu loop while a menu of the bar is open: a key with
    // Alt is then not the bar's. (An unknown Alt key clears the hot item
    // and goes on.)
    EXPECT_EQ(w.DropMenu_KeyDown('Q', kKeyDataAltDown), 0);
    EXPECT_EQ(w.DropMenu_KeyUp('Q', 0), 0);
}

// Records what reaches the status bar.
class StatusSpyWindow : public MDIFrmMain {
public:
    std::vector<std::pair<QString, int>> texts;
    void ChangeStatusText(const QString& text, int panel) override
    {
        texts.emplace_back(text, panel);
        MDIFrmMain::ChangeStatusText(text, panel);
    }
};

TEST_F(MenuBarWindow, AHighlightedItemTakesTheStatusTextAway)
{
    StatusSpyWindow w;
    w.MDIForm_Load(QStringLiteral("about:blank"));
    const HMENU file = GetSubMenu(uikitGlobals().gMainMenu, 0);
    w.texts.clear();
    w.SubCls_MENUSELECT(MAKELONG(1, MF_HILITE), qintptr(file));
    w.SubCls_MENUSELECT(MAKELONG(0, 0xFFFF), 0); // the menus closed
    ASSERT_EQ(w.texts.size(), 2u);
    EXPECT_EQ(w.texts[0], std::make_pair(QString(), 0));
    EXPECT_EQ(w.texts[1], std::make_pair(QString(), 0));
    w.gIsUnload = 1;
    w.close();
}

} // namespace
