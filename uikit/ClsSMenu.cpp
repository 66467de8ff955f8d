/*
 * Takes over an item of a platform menu, then measures and paints it in the themed or the classic
 * look. IniMe comes first: it copies the item's text, id and state and marks it owner-drawn.
 * SetSize and MeDraw then work from that copy, and restore hands the item back with its text. The
 * setters change the copy and the menu together, while MeDraw refreshes the copy from the state it
 * is asked to draw.
 */
#include "uikit/ClsSMenu.h"
#include "app/AppGlobals.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "platform/menuTheme.h"
#include "platform/plainfile.h"
#include "uikit/cImageList.h"
#include "uikit/mMenuResource.h"

#include <QPainter>

using namespace uxmenu;

namespace {
// The main window loads site icons (and drops files that hold none); before
// it exists the file is read as it is.
QPixmap siteIcon(const QString& path)
{
    if (IMainForm* main = mainGlobals().gMainForm)
        return main->GetTrueIco(path);
    return QPixmap::fromImage(plainfile::ReadImage(path));
}
} // namespace

// MenuID is a position or a command id, depending on ByPosition. When the item can't be read,
// false is returned and nothing has changed. The flags are set in one direction and not reset, so
// the method counts on a newly made object.
bool ClsSMenu::IniMe(HMENU hMenu, int MenuID, int IcoIndex, int IcoSelIndex, int IcoDisIndex, int ByPosition,
                     const QString& menuUrl)
{
    const bool byPos = ByPosition != 0;
    MENUITEMINFO mii;
    mii.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE | MIIM_DATA;
    if (!GetMenuItemInfoW(hMenu, UINT(MenuID), byPos, &mii))
        return false;
    m_hMenu = hMenu;
    // The id is taken from the item, since MenuID may be a position; restore and changeItem
    // address the item by this id.
    m_MenuItemID = mii.wID;
    m_Text = GetMenuItemText(hMenu, MenuID, byPos);
    m_serial = GetMenuItemSerial(hMenu, UINT(MenuID), byPos);
    if (mii.fState & MFS_CHECKED)
        m_Check = true;
    if (mii.fType & MFT_RADIOCHECK)
        m_Radio = true;
    if (mii.fState & MFS_GRAYED)
        m_Enabled = false;
    if (mii.fType & MFT_SEPARATOR)
        m_IsSeparator = true;
    if (mii.hSubMenu > 0)
        m_HasSubMenu = true;

    // The mask limits the write to type and data, so state and text stay as they are. The old type
    // bits are kept, so a separator or radio item remains one.
    MENUITEMINFO w;
    w.fMask = MIIM_FTYPE | MIIM_DATA;
    w.fType = mii.fType | MFT_OWNERDRAW;
    w.dwItemData = hMenu;
    SetMenuItemInfoW(hMenu, UINT(MenuID), byPos, w);

    m_IcoIndex = IcoIndex;
    // A negative index falls back to the normal icon: 4, -1, 7 gives 4 selected and 7 disabled. If
    // IcoIndex is negative too, the result stays negative, which MeDraw takes as no list icon.
    m_IcoSelIndex = IcoSelIndex < 0 ? IcoIndex : IcoSelIndex;
    m_IcoDisableIndex = IcoDisIndex < 0 ? IcoIndex : IcoDisIndex;
    m_menuUrl = menuUrl;
    return true;
}

bool ClsSMenu::stillInMenu() const { return MenuHoldsItemSerial(m_hMenu, m_serial); }

// The type is read afresh and just the owner-draw bit is cleared, so other type bits survive. An
// item no longer found by its id is left alone.
void ClsSMenu::restore()
{
    MENUITEMINFO mii;
    mii.fMask = MIIM_FTYPE;
    if (!GetMenuItemInfoW(m_hMenu, m_MenuItemID, false, &mii))
        return;
    MENUITEMINFO w;
    w.fMask = MIIM_FTYPE | MIIM_STRING;
    w.fType = mii.fType & ~MFT_OWNERDRAW;
    w.dwTypeData = m_Text;
    SetMenuItemInfoW(m_hMenu, m_MenuItemID, false, w);
}

// Bits are cleared first and then set, so a bit in both masks ends up set. One call writes either
// state or type: as soon as a state bit is given, the type arguments have no effect.
bool ClsSMenu::changeItem(UINT clearState, UINT setState, UINT clearType, UINT setType)
{
    MENUITEMINFO mii;
    mii.fMask = MIIM_STATE | MIIM_FTYPE;
    if (!GetMenuItemInfoW(m_hMenu, m_MenuItemID, false, &mii))
        return false;
    MENUITEMINFO w;
    w.fMask = (clearState | setState) ? MIIM_STATE : MIIM_FTYPE;
    w.fState = (mii.fState & ~clearState) | setState;
    w.fType = (mii.fType & ~clearType) | setType;
    return SetMenuItemInfoW(m_hMenu, m_MenuItemID, false, w);
}

void ClsSMenu::setCheck(bool v)
{
    // The copy is updated even if the menu no longer has the item, as the result of changeItem is
    // not used.
    m_Check = v;
    changeItem(v ? 0 : MFS_CHECKED, v ? MFS_CHECKED : 0, 0, 0);
}

void ClsSMenu::setRadio(bool v)
{
    m_Radio = v;
    changeItem(0, 0, v ? 0 : MFT_RADIOCHECK, v ? MFT_RADIOCHECK : 0);
}

void ClsSMenu::setEnabled(bool v)
{
    m_Enabled = v;
    changeItem(v ? MFS_DISABLED : 0, v ? 0 : MFS_DISABLED, 0, 0);
}

void ClsSMenu::SetSize(MEASUREITEMSTRUCT* lParam)
{
    if (!lParam)
        return;
    // The 19 pixels added to the text width match the offset of the icon box in the classic look.
    lParam->itemWidth = UINT(MenuTextWidth(m_Text) + 19);
    if (HTHEME theme = OpenThemeData(QStringLiteral("Menu"))) {
        QSize s;
        if (m_IsSeparator) {
            GetThemePartSize(theme, MENU_POPUPSEPARATOR, 1, &s);
            lParam->itemHeight = UINT(s.height());
        } else {
            GetThemePartSize(theme, MENU_POPUPITEM, 1, &s);
            // At least 21 pixels, which leaves room for a 16-pixel icon: a theme height of 18
            // becomes 21, 24 stays 24.
            lParam->itemHeight = UINT(qMax(s.height(), 21));
        }
        CloseThemeData(theme);
    } else {
        lParam->itemHeight = UINT(m_IsSeparator ? 4 : MenuLineHeight());
    }
}

// Disabled takes precedence over selected.
int ClsSMenu::iconIndexFor(bool enabled, bool selected) const
{
    if (!enabled)
        return m_IcoDisableIndex;
    return selected ? m_IcoSelIndex : m_IcoIndex;
}

void ClsSMenu::drawIcon(QPainter* p, const QRect& box, int index) const
{
    // A site icon is tried first, but not for an item that opens a submenu. If it can't be loaded,
    // the image list's icon is drawn instead.
    if (!m_menuUrl.isEmpty() && !m_HasSubMenu) {
        QPixmap ico = siteIcon(appGlobals().gAppPath + QStringLiteral("Favicon/") + m_menuUrl + QStringLiteral(".ico"));
        if (!ico.isNull()) {
            p->drawPixmap(QRect(box.left(), box.top(), 16, 16), ico);
            return;
        }
    }
    if (IconList)
        IconList->Draw(p, index, box.left() + 1, box.top() + 1);
}

void ClsSMenu::MeDraw(DRAWITEMSTRUCT* lParam)
{
    if (!lParam || !lParam->hDC)
        return;
    QPainter* p = lParam->hDC;
    const QWidget* w = lParam->widget;
    const QRect r = lParam->rcItem;
    const bool selected = lParam->itemState & ODS_SELECTED;
    // The drawing request decides the state, so the copy follows it before an icon is chosen.
    m_MenuSelect = selected;
    m_Check = lParam->itemState & ODS_CHECKED;
    m_Enabled = !(lParam->itemState & (ODS_GRAYED | ODS_DISABLED));
    const int index = iconIndexFor(m_Enabled, selected);

    if (HTHEME theme = OpenThemeData(QStringLiteral("Menu"))) {
        QSize chk, gutter;
        QMargins chkM, itemM;
        GetThemePartSize(theme, MENU_POPUPCHECK, 1, &chk);
        GetThemeMargins(theme, MENU_POPUPCHECK, 1, TMT_CONTENTMARGINS, &chkM);
        GetThemeMargins(theme, MENU_POPUPITEM, 1, TMT_SIZINGMARGINS, &itemM);
        GetThemePartSize(theme, MENU_POPUPGUTTER, 1, &gutter);
        const QRect box(r.left() + itemM.left() + chkM.left(), r.top() + chkM.top(), chk.width(), chk.height());
        QRect text = r;
        // With item margins of 3, check margins of 2, a check width of 16 and a gutter of 3, the
        // text starts 3 + 2 + 16 + 2 + 3 + 3 = 29 pixels in.
        text.setLeft(r.left() + itemM.left() + chkM.left() + chk.width() + chkM.right() + itemM.right() +
                     gutter.width());

        // The background covers the whole row, so it must come before the gutter, highlight, check
        // and text.
        DrawThemeBackground(theme, p, MENU_POPUPBACKGROUND, 1, r, w);
        DrawThemeBackground(theme, p, MENU_POPUPGUTTER, 1,
                            QRect(r.left() + itemM.left() + chk.width() + itemM.right() + gutter.width(), r.top(),
                                  gutter.width(), r.height()),
                            w);
        // A separator ends here, before the highlight and text; the early return has to close the
        // theme itself.
        if (m_IsSeparator) {
            QRect sep = r;
            sep.setLeft(r.left() + itemM.left() + chkM.left() + chk.width() + chkM.right() + gutter.width());
            DrawThemeBackground(theme, p, MENU_POPUPSEPARATOR, 1, sep, w);
            CloseThemeData(theme);
            return;
        }
        if (selected)
            DrawThemeBackground(theme, p, MENU_POPUPITEM, MPI_HOT, r, w);
        // A checked item shows the check frame behind its icon, or the
        // check mark (a bullet for a radio item) when it has no icon.
        const bool hasIcon = index >= 0 || (!m_menuUrl.isEmpty() && !m_HasSubMenu);
        if (m_Check) {
            DrawThemeBackground(theme, p, MENU_POPUPCHECKBACKGROUND, MCB_NORMAL, box.adjusted(-1, -1, 2, 2), w);
            if (!hasIcon)
                DrawThemeBackground(theme, p, MENU_POPUPCHECK, m_Radio ? MC_BULLETNORMAL : MC_CHECKMARKNORMAL,
                                    box.adjusted(0, 0, 1, 1), w);
        }
        drawIcon(p, box, index);
        int state = m_Enabled ? (selected ? MPI_HOT : MPI_NORMAL) : (selected ? MPI_DISABLEDHOT : MPI_DISABLED);
        DrawThemeText(theme, p, MENU_POPUPITEM, state, m_Text, DT_SINGLELINE | DT_VCENTER, text, w);
        CloseThemeData(theme);
        return;
    }

    // Classic look.
    QRect box = r;
    // QRect's right edge is inclusive: the box takes offsets 0 to 19 and the highlight below
    // starts at 20, so they don't overlap.
    box.setRight(r.left() + 19);
    QRect text = r;
    text.setLeft(r.left() + 21);
    p->fillRect(r, GetSysColor(COLOR_MENU, w));
    if (selected)
        p->fillRect(text.adjusted(-1, 0, 0, 0), GetSysColor(COLOR_HIGHLIGHT, w));
    if (selected && m_Check) {
        DrawEdge(p, box, BDR_SUNKENOUTER, w);
    } else if (selected) {
        DrawEdge(p, box, BDR_RAISEDINNER, w);
    } else if (m_Check) {
        // FillWG's bounds are inclusive as well, so the 1 taken off keeps the dots clear of the
        // right and bottom edges. The frame is drawn afterwards, on top.
        FillWG(p, box.left(), box.top(), box.right() - 1, box.bottom() - 1, 0, Qt::white);
        DrawEdge(p, box, BDR_SUNKENOUTER, w);
    }
    if (m_IsSeparator)
        return;
    drawIcon(p, box, index);
    if (m_Enabled) {
        DrawMenuText(p, m_Text, text, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT, w));
    } else if (selected) {
        DrawMenuText(p, m_Text, text, GetSysColor(COLOR_GRAYTEXT, w));
    } else {
        // The light copy goes first and the grey one over it, one pixel up and left, which makes
        // the text look engraved.
        DrawMenuText(p, m_Text, text, GetSysColor(COLOR_BTNHIGHLIGHT, w));
        DrawMenuText(p, m_Text, text.translated(-1, -1), GetSysColor(COLOR_GRAYTEXT, w));
    }
}

void ClsSMenu::FillWG(QPainter* hdc, int X1, int y1, int x2, int y2, int Mode, const QColor& c)
{
    if (!hdc)
        return;
    // The bounds are 16-bit, as the pattern's loop counters are.
    auto clamp16 = [](int v) { return qBound(-32768, v, 32767); };
    X1 = clamp16(X1);
    y1 = clamp16(y1);
    x2 = clamp16(x2);
    y2 = clamp16(y2);
    hdc->save();
    hdc->setPen(c);
    hdc->setRenderHint(QPainter::Antialiasing, false);
    // Offsets run right and down from the start of a tile, so just the far bounds need checking.
    auto dot = [&](int x, int y) {
        if (x <= x2 && y <= y2)
            hdc->drawPoint(x, y);
    };
    if (Mode == 0) {
        // A checkerboard: every second row starts one pixel further right. From 0 to 4, the first
        // row gets 0, 2, 4 and the next 1, 3.
        for (int y = y1; y <= y2; ++y)
            for (int x = X1 + ((y - y1) & 1); x <= x2; x += 2)
                hdc->drawPoint(x, y);
    } else {
        // Tiles of 4 by 2 pixels: a negative Mode sets 2 of the 8 (0,0 and 2,1), a positive one 6,
        // all but 3,0 and 1,1.
        for (int cy = y1; cy <= y2; cy += 2)
            for (int cx = X1; cx <= x2; cx += 4) {
                if (Mode < 0) {
                    dot(cx, cy);
                    dot(cx + 2, cy + 1);
                } else {
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 4; ++dx) {
                            if ((dx == 3 && dy == 0) || (dx == 1 && dy == 1))
                                continue;
                            dot(cx + dx, cy + dy);
                        }
                }
            }
    }
    hdc->restore();
}
