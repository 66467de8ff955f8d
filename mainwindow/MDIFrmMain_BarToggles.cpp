// View > Toolbars: the bar switches with their check marks. The bands the
// switches show and hide come with the rebar; until it exists a switch and
// its check mark change, and the saved settings keep the choice.
#include "mainwindow/MDIFrmMain.h"

#include "app/AppGlobals.h"
#include "mainwindow/MainGlobals.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cPopMenu.h"

void MDIFrmMain::flipBarSwitch(int16_t& setting, int menuItem)
{
    if (mainGlobals().gFullScreen)
        return;
    setting = int16_t(~setting);
    if (cPopMenu* menu = uikitGlobals().gToolbarsMenu.get())
        menu->CheckItem(UINT(menuItem), setting != 0, true);
}

void MDIFrmMain::ToggleMainToolbar() { flipBarSwitch(appGlobals().gShowMainToolbar, 14); }
void MDIFrmMain::ToggleAddressBar() { flipBarSwitch(appGlobals().gShowAddressbar, 15); }
void MDIFrmMain::ToggleSearchBar() { flipBarSwitch(appGlobals().gShowSearchbar, 16); }
void MDIFrmMain::ToggleTabBar() { flipBarSwitch(appGlobals().gShowTabsbar, 17); }
void MDIFrmMain::ToggleSmallToolbar() { flipBarSwitch(appGlobals().gShowSmallToolbar, 18); }
void MDIFrmMain::ToggleStatusBar() { flipBarSwitch(appGlobals().gShowStatusbar, 19); }

void MDIFrmMain::ShowToolbarCustomizer() {}

void MDIFrmMain::ToggleLockToolbar()
{
    // Also in full-screen mode.
    int16_t& lock = appGlobals().gLockToolBar;
    lock = int16_t(~lock);
    if (cPopMenu* menu = uikitGlobals().gToolbarsMenu.get())
        menu->CheckItem(21, lock != 0, true);
}

void MDIFrmMain::ToggleTabsAtBottom() {}
