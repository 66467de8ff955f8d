/*
 * Wraps a single menu handle and turns calls by command id or by position into the matching menu
 * API flags. Create or an adopted handle comes first; until then m_hMenu is 0 and most methods do
 * nothing. Add, Add2 and the item setters then change the menu, and Popup shows it at the cursor
 * or at a given point. The destructor, Create and Destroy all end the held menu, but only the
 * destructor heeds NODestroy.
 */
#include "uikit/cPopMenu.h"

#include <QCursor>

namespace {
UINT by(bool byCommand) { return byCommand ? MF_BYCOMMAND : MF_BYPOSITION; }
} // namespace

cPopMenu::~cPopMenu()
{
    if (!NODestroy && m_hMenu)
        DestroyMenu(m_hMenu);
}

int cPopMenu::Popup(bool AutoPos, int x, int y, int nFlag) { return Popup2(m_parent, AutoPos, x, y, nFlag); }

int cPopMenu::Popup2(QWidget* nParent, bool AutoPos, int x, int y, int nFlag)
{
    if (AutoPos) {
        const QPoint p = QCursor::pos();
        x = p.x();
        y = p.y();
    }
    // The result is passed on as it comes; whether it is a chosen command depends on the flags in
    // nFlag.
    return TrackPopupMenu(m_hMenu, UINT(nFlag), x, y, nParent);
}

void cPopMenu::Add(const QString& nCaption, UINT nFlag, quintptr id, bool DefaultItem)
{
    if (!m_hMenu)
        return;
    AppendMenuW(m_hMenu, nFlag, id, nCaption);
    // The closing 0 makes the call look the item up by command id, so the default is found
    // wherever the item stands.
    if (DefaultItem)
        SetMenuDefaultItem(m_hMenu, UINT(id), 0);
}

void cPopMenu::Add2(const QString& nCaption, UINT uItem, bool fByPosition, UINT nFlag, quintptr id)
{
    if (!m_hMenu)
        return;
    InsertMenuW(m_hMenu, uItem, nFlag | (fByPosition ? MF_BYPOSITION : 0), id, nCaption);
}

// A failed count is negative and becomes 0, which lets the loops over the items simply run no
// rounds.
int cPopMenu::GetItemCount() const { return m_hMenu ? qMax(0, GetMenuItemCount(m_hMenu)) : 0; }

bool cPopMenu::SetDefault(UINT id, bool ByCommand)
{
    if (!m_hMenu)
        return false;
    return SetMenuDefaultItem(m_hMenu, id, ByCommand ? 0 : 1);
}

void cPopMenu::EnableItem(UINT uID, bool nEnable, bool ByCommand)
{
    EnableMenuItem(m_hMenu, uID, by(ByCommand) | (nEnable ? MF_ENABLED : (MF_GRAYED | MF_DISABLED)));
}

void cPopMenu::CheckItem(UINT uID, bool nChecked, bool ByCommand)
{
    if (!m_hMenu)
        return;
    CheckMenuItem(m_hMenu, uID, by(ByCommand) | (nChecked ? MF_CHECKED : MF_UNCHECKED));
}

// Clears check marks and radio marks on the menu's own items, without going down into submenus.
// State and type are read first and written back with one bit removed each, so that greyed items
// and separators stay what they are. An item that can't be read is passed over.
void cPopMenu::UnCheckAll()
{
    const int n = GetItemCount();
    for (int i = 0; i < n; ++i) {
        MENUITEMINFO mii;
        mii.fMask = MIIM_STATE | MIIM_FTYPE;
        if (!GetMenuItemInfoW(m_hMenu, UINT(i), true, &mii))
            continue;
        mii.fState &= ~MFS_CHECKED;
        mii.fType &= ~MFT_RADIOCHECK;
        SetMenuItemInfoW(m_hMenu, UINT(i), true, mii);
    }
}

void cPopMenu::CheckRadioItem(UINT uID, bool ByCommand)
{
    if (!m_hMenu)
        return;
    const int n = GetItemCount();
    if (n <= 0)
        return;
    // By command id the bounds 0 and count - 1 are taken as ids, as the
    // menu call takes them.
    CheckMenuRadioItem(m_hMenu, 0, UINT(n - 1), uID, by(ByCommand));
}

UINT cPopMenu::GetItemState(UINT id) const
{
    if (!m_hMenu)
        return 0;
    return GetMenuState(m_hMenu, id, MF_BYCOMMAND);
}

void cPopMenu::DeleteItem(UINT uID, bool ByCommand)
{
    if (m_hMenu)
        DeleteMenu(m_hMenu, uID, by(ByCommand));
}

// Takes out the positions uPos1 to uPos2, both included. It runs from the highest down because
// each removal moves the later items up: for 2 to 4 it removes 4, 3, 2, while counting upwards
// would skip items.
void cPopMenu::RemoveItems(int uPos1, int uPos2)
{
    if (!m_hMenu || uPos2 < uPos1)
        return;
    for (int i = uPos2; i >= uPos1; --i)
        RemoveMenu(m_hMenu, UINT(i), MF_BYPOSITION);
}

void cPopMenu::ClearItems()
{
    if (!m_hMenu)
        return;
    for (int i = GetItemCount() - 1; i >= 0; --i)
        DeleteMenu(m_hMenu, UINT(i), MF_BYPOSITION);
}

// Ends the menu held so far, then adopts the given handle or makes an empty pop-up when it is 0.
// An adopted menu is from then on destroyed with this object unless NODestroy is set.
bool cPopMenu::Create(HMENU nHwdPopMenu)
{
    if (m_hMenu)
        DestroyMenu(m_hMenu);
    m_hMenu = 0;
    if (nHwdPopMenu) {
        m_hMenu = nHwdPopMenu;
        return true;
    }
    m_hMenu = CreatePopupMenu();
    return m_hMenu != 0;
}

void cPopMenu::Destroy()
{
    if (m_hMenu)
        DestroyMenu(m_hMenu);
    m_hMenu = 0;
}

void cPopMenu::SetItemID(UINT newID, UINT oldID, bool bByPosition)
{
    if (!m_hMenu)
        return;
    MENUITEMINFO mii;
    // The mask limits the write to the id, so caption, state and data are left alone.
    mii.fMask = MIIM_ID;
    mii.wID = newID;
    SetMenuItemInfoW(m_hMenu, oldID, bByPosition, mii);
}

void cPopMenu::SetItemParam(quintptr lParam, UINT id, bool bByPosition)
{
    if (!m_hMenu)
        return;
    MENUITEMINFO mii;
    mii.fMask = MIIM_DATA;
    mii.dwItemData = lParam;
    SetMenuItemInfoW(m_hMenu, id, bByPosition, mii);
}

// Returns 0 both for an item that can't be read and for one whose data is 0, so callers can't tell
// the two apart.
quintptr cPopMenu::GetItemParam(UINT id, bool bByPosition) const
{
    if (!m_hMenu)
        return 0;
    MENUITEMINFO mii;
    mii.fMask = MIIM_DATA;
    if (!GetMenuItemInfoW(m_hMenu, id, bByPosition, &mii))
        return 0;
    return mii.dwItemData;
}
