// The look that owner-drawn menu items paint with: the "Menu" visual style
// (parts, sizes and margins taken from the menu font and the palette of the
// menu's QStyle) and the classic system colours, edges and text drawing.
#pragma once
#include <QColor>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;
class QWidget;

namespace uxmenu {

using UINT = quint32;
using HTHEME = quintptr;

// Parts and states of the "Menu" class.
enum : int {
    MENU_POPUPBACKGROUND = 9,
    MENU_POPUPCHECK = 11,
    MENU_POPUPCHECKBACKGROUND = 12,
    MENU_POPUPGUTTER = 13,
    MENU_POPUPITEM = 14,
    MENU_POPUPSEPARATOR = 15,
};
enum : int { MPI_NORMAL = 1, MPI_HOT = 2, MPI_DISABLED = 3, MPI_DISABLEDHOT = 4 };
enum : int { MC_CHECKMARKNORMAL = 1, MC_BULLETNORMAL = 3 };
enum : int { MCB_NORMAL = 2 };
enum : int { TMT_SIZINGMARGINS = 3601, TMT_CONTENTMARGINS = 3602 };

// Whether the visual style is on. It is on unless switched off (the
// classic look); callers ask anew each time they measure or paint.
bool IsThemeActive();
void SetThemeActive(bool active);

// 0 when the style is off or the class is not "Menu".
HTHEME OpenThemeData(const QString& classList);
bool CloseThemeData(HTHEME theme);
bool GetThemePartSize(HTHEME theme, int part, int state, QSize* size);
bool GetThemeMargins(HTHEME theme, int part, int state, int property, QMargins* margins);
bool DrawThemeBackground(HTHEME theme, QPainter* p, int part, int state, const QRect& rect,
                         const QWidget* widget);
// Text in the colour of the state; flags as DrawTextW's.
bool DrawThemeText(HTHEME theme, QPainter* p, int part, int state, const QString& text, UINT flags,
                   const QRect& rect, const QWidget* widget);

// Classic system colours.
enum : int {
    COLOR_MENU = 4,
    COLOR_MENUTEXT = 7,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
};
QColor GetSysColor(int index, const QWidget* widget = nullptr);

// Edges of DrawEdge (all four sides). The rectangle's right and bottom are
// its last pixels (QRect's own convention).
enum : UINT { BDR_RAISEDOUTER = 1, BDR_SUNKENOUTER = 2, BDR_RAISEDINNER = 4, BDR_SUNKENINNER = 8 };
void DrawEdge(QPainter* p, const QRect& rect, UINT edge, const QWidget* widget = nullptr);

// DrawTextW flags used by menus.
enum : UINT { DT_LEFT = 0, DT_VCENTER = 4, DT_SINGLELINE = 0x20 };
// Draws a menu caption in one line: "&" marks the mnemonic (underlined,
// "&&" is a plain "&"), and the text after a tab is the shortcut, drawn
// flush right in the rectangle.
void DrawMenuText(QPainter* p, const QString& text, const QRect& rect, const QColor& colour);
// Width of a caption as DrawMenuText lays it out in the menu font.
int MenuTextWidth(const QString& text);

} // namespace uxmenu
