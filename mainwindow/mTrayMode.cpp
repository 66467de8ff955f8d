/*
 * Maps settings, clicks and menu ids to the tray action wanted, keeping no state and touching no
 * window. The caller must pass the current facts and carry the answer out; an unknown button or id
 * gives None.
 */
#include "mainwindow/mTrayMode.h"

namespace tray {

bool ShowHideBalloon(int isMsgVi, int isIconVi, bool trayExists)
{
    return isMsgVi == 1 && isIconVi == 1 && trayExists;
}

HideMode HideModeFor(bool trayIconShown, bool hotKeyRegistered)
{
    return trayIconShown || hotKeyRegistered ? HideMode::Hide : HideMode::MinimiseOnly;
}

ClickAction ClickActionFor(int button, bool windowMinimised)
{
    switch (button) {
    case 1: return windowMinimised ? ClickAction::Show : ClickAction::Hide;
    case 2: return ClickAction::PopMenu;
    default: return ClickAction::None;
    }
}

MenuAction MenuActionFor(int id)
{
    switch (id) {
    case 101: return MenuAction::Show;
    case 102: return MenuAction::Exit;
    default: return MenuAction::None;
    }
}

} // namespace tray
