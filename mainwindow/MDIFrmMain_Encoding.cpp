// The main window's encoding pop-up: a copy of the current page's encoding
// menu, whose choices go to that page's document.
#include "mainwindow/MDIFrmMain.h"

#include "mainstate/MainGlobals.h"
#include "mainwindow/mCommandRouting.h"
#include "pagehost/frmBrowser.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cPopMenu.h"
#include "uikit/mMenuItemAccess.h"

void MDIFrmMain::FillEncodingMenu()
{
    cPopMenu* menu = uikitGlobals().gEncodingMenu.get();
    if (!menu)
        return;
    menu->ClearItems();
    // The mark sends the pop-up's choices to the page (InvokeEncodingCommand).
    SetMenuData(menu->hwnd(), kMarkEncoding);
    frmBrowser* page = mainGlobals().gPageCount > 0 ? pageForm(mainGlobals().gActivePage) : nullptr;
    const HMENU source = page ? page->GetEncodingMenu() : 0;
    if (!source) {
        menu->Add(QStringLiteral("none"), MF_GRAYED | MF_DISABLED, 0);
        return;
    }
    const int count = GetMenuItemCount(source);
    for (int pos = 0; pos < count; ++pos) {
        const UINT id = GetMenuItemID(source, pos);
        const UINT state = GetMenuState(source, UINT(pos), MF_BYPOSITION);
        QString caption;
        GetMenuStringW(source, UINT(pos), &caption, 256, MF_BYPOSITION);
        menu->Add(caption, state & (MF_SEPARATOR | MF_CHECKED | MF_GRAYED | MF_DISABLED), id);
    }
    DestroyMenu(source);
}

void MDIFrmMain::InvokeEncodingCommand(int id)
{
    if (frmBrowser* page = pageForm(mainGlobals().gActivePage))
        page->InvokeIEServerCommand(id);
}
