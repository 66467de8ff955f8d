/*
 * Reads and changes single properties of menus and copies whole menu trees. The property functions
 * fill an info structure whose mask names the one field wanted, so other properties stay
 * untouched. CopyMenuItems hands over to the recursive copyInto, which marks each menu it fills
 * through SetMenuData.
 */
#include "uikit/mMenuItemAccess.h"
#include "platform/menuTheme.h"

// A menu that cannot be read gives 0, the same as a menu whose data word is 0.
quintptr GetMenuData(HMENU menu)
{
    MENUINFO mi;
    mi.fMask = MIM_MENUDATA;
    if (!GetMenuInfo(menu, &mi))
        return 0;
    return mi.dwMenuData;
}

bool SetMenuData(HMENU menu, quintptr value)
{
    MENUINFO mi;
    mi.fMask = MIM_MENUDATA;
    mi.dwMenuData = value;
    return SetMenuInfo(menu, mi);
}

// Bits are cleared before others are set, so a bit named in both masks ends up set.
void SetMenuItemTypeBits(HMENU menu, UINT item, bool byPosition, UINT clearBits, UINT setBits)
{
    MENUITEMINFO mii;
    mii.fMask = MIIM_FTYPE;
    GetMenuItemInfoW(menu, item, byPosition, &mii);
    mii.fType = (mii.fType & ~clearBits) | setBits;
    SetMenuItemInfoW(menu, item, byPosition, mii);
}

int GetMenuItemHeight()
{
    using namespace uxmenu;
    // The themed height is preferred; without a menu theme the plain menu line height is used.
    if (HTHEME theme = OpenThemeData(QStringLiteral("Menu"))) {
        QSize s;
        GetThemePartSize(theme, MENU_POPUPITEM, 1, &s);
        CloseThemeData(theme);
        return s.height();
    }
    return MenuLineHeight();
}

namespace {
// The state and type flags an item is appended with again.
constexpr UINT kCopiedFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBARBREAK | MF_MENUBREAK |
                              MFT_RADIOCHECK | MF_DEFAULT;

// Depth starts at 0 and stops the recursion beyond 32; a submenu refused there is left out
// together with its item.
bool copyInto(HMENU source, HMENU& destination, quintptr data, int depth)
{
    if (!source || !IsMenu(source) || depth > 32)
        return false;
    if (destination && IsMenu(destination)) {
        // Deletes from the end, so that the positions still to be visited do not shift.
        for (int i = GetMenuItemCount(destination) - 1; i >= 0; --i)
            DeleteMenu(destination, UINT(i), MF_BYPOSITION);
    } else {
        destination = CreatePopupMenu();
        if (!destination)
            return false;
    }
    SetMenuData(destination, data);
    const int n = GetMenuItemCount(source);
    for (int i = 0; i < n; ++i) {
        MENUITEMINFO mii;
        mii.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        if (!GetMenuItemInfoW(source, UINT(i), true, &mii))
            continue;
        const UINT state = GetMenuState(source, UINT(i), MF_BYPOSITION);
        if (mii.hSubMenu) {
            HMENU sub = 0;
            // For an item with a submenu the high byte of the state is the submenu's item count,
            // not flags. Two items give 0x0200, which would read as MFT_RADIOCHECK without the
            // 0xFF mask.
            if (copyInto(mii.hSubMenu, sub, data, depth + 1))
                AppendMenuW(destination, MF_POPUP | (state & 0xFF & kCopiedFlags), sub, mii.dwTypeData);
        } else if (mii.fType & MFT_SEPARATOR) {
            AppendMenuW(destination, MF_SEPARATOR, 0, QString());
        } else {
            AppendMenuW(destination, state & kCopiedFlags, mii.wID, mii.dwTypeData);
        }
    }
    return true;
}
} // namespace

bool CopyMenuItems(HMENU source, HMENU& destination, quintptr data)
{
    if (!source || !IsMenu(source))
        return false;
    return copyInto(source, destination, data, 0);
}
