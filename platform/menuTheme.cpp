/*
 * Measures and paints the parts of an owner-drawn menu item. A caller opens a theme handle, passes
 * it to the size, margin and drawing functions, then closes it. While the style is off the handle
 * is 0 and those functions return false, which leaves the caller the classic colours, edges and
 * text, none of which need a handle. Colours come from the widget's palette and sizes from the
 * menu font at each call, so the only state kept is the on/off switch and the count of open
 * handles. Both looks lay out captions through DrawMenuText, and MenuTextWidth has to agree with
 * it.
 */
#include "platform/menuTheme.h"
#include "platform/menu.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace uxmenu {

namespace {
// Read when a handle is opened, not when it is used: a handle obtained before the switch goes off
// still paints.
bool g_themeActive = true;
// Handles of opened theme data: the one class there is, counted so that a
// stray close is noticed.
int g_openThemes = 0;
constexpr HTHEME kMenuTheme = 0x4D454E55; // "MENU"

// Without a widget the colours are those the application gives to QMenu, so painting still works.
QPalette paletteOf(const QWidget* w) { return w ? w->palette() : QApplication::palette("QMenu"); }

// Gap between a caption and its shortcut text.
constexpr int kShortcutGap = 24;
// Room kept right of a shortcut text.
constexpr int kShortcutRightPad = 6;

// A rounded box in the highlight colour, see-through inside.
void tintedBox(QPainter* p, const QRectF& r, QColor colour, int fillAlpha, int edgeAlpha, qreal radius)
{
    // Antialiasing, pen and brush stay changed on the painter, so the caller has to save and
    // restore it.
    QColor fill = colour, edge = colour;
    fill.setAlpha(fillAlpha);
    edge.setAlpha(edgeAlpha);
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setPen(edge);
    p->setBrush(fill);
    p->drawRoundedRect(r, radius, radius);
}

// The caption as it appears on screen: an "&" is dropped and the character after it kept unread,
// so "Save && E&xit" gives "Save & Exit". An "&" at the very end has nothing to mark and stays.
QString visibleCaption(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('&') && i + 1 < s.size()) {
            ++i;
        }
        out += s[i];
    }
    return out;
}
} // namespace

bool IsThemeActive() { return g_themeActive; }
void SetThemeActive(bool active) { g_themeActive = active; }

HTHEME OpenThemeData(const QString& classList)
{
    if (!g_themeActive || classList.compare(QLatin1String("Menu"), Qt::CaseInsensitive) != 0)
        return 0;
    // Every open returns the same value, so only this count can tell a surplus close from a
    // matching one.
    ++g_openThemes;
    return kMenuTheme;
}

bool CloseThemeData(HTHEME theme)
{
    if (theme != kMenuTheme || g_openThemes <= 0)
        return false;
    --g_openThemes;
    return true;
}

bool GetThemePartSize(HTHEME theme, int part, int, QSize* size)
{
    if (theme != kMenuTheme || !size)
        return false;
    QFontMetrics fm(MenuFont());
    switch (part) {
    // Width 0 leaves the width to the caller, who knows the text. The height follows the font: a
    // font 16 pixels high gives 24.
    case MENU_POPUPITEM: *size = QSize(0, fm.height() + 8); return true;
    case MENU_POPUPSEPARATOR: *size = QSize(0, 7); return true;
    case MENU_POPUPCHECK: *size = QSize(16, 16); return true;
    case MENU_POPUPGUTTER: *size = QSize(3, 3); return true;
    default: return false;
    }
}

bool GetThemeMargins(HTHEME theme, int part, int, int property, QMargins* margins)
{
    if (theme != kMenuTheme || !margins)
        return false;
    if (part == MENU_POPUPCHECK && property == TMT_CONTENTMARGINS) {
        *margins = QMargins(2, 3, 2, 3);
        return true;
    }
    if (part == MENU_POPUPITEM && property == TMT_SIZINGMARGINS) {
        *margins = QMargins(2, 0, 2, 0);
        return true;
    }
    *margins = QMargins();
    // A part without margins of its own succeeds with zero margins, whereas GetThemePartSize fails
    // for a part it does not know.
    return true;
}

bool DrawThemeBackground(HTHEME theme, QPainter* p, int part, int state, const QRect& r, const QWidget* w)
{
    if (theme != kMenuTheme || !p)
        return false;
    const QPalette pal = paletteOf(w);
    const QColor hl = pal.color(QPalette::Highlight);
    p->save();
    switch (part) {
    case MENU_POPUPBACKGROUND:
        p->fillRect(r, pal.color(QPalette::Base));
        break;
    case MENU_POPUPGUTTER:
        p->fillRect(QRect(r.left(), r.top(), 1, r.height()), pal.color(QPalette::Midlight).darker(110));
        p->fillRect(QRect(r.left() + 1, r.top(), 1, r.height()), pal.color(QPalette::Light));
        break;
    case MENU_POPUPSEPARATOR: {
        // With top 0 and height 7, y is 3: the dark line falls on row 2 and the light one on row
        // 3, which looks engraved.
        int y = r.top() + r.height() / 2;
        p->fillRect(QRect(r.left(), y - 1, r.width(), 1), pal.color(QPalette::Midlight).darker(110));
        p->fillRect(QRect(r.left(), y, r.width(), 1), pal.color(QPalette::Light));
        break;
    }
    case MENU_POPUPITEM:
        // The normal and disabled states paint nothing and still succeed. The half pixels put the
        // edge on pixel centres: for a width of 100 from 0 it runs from 1.5 to 98.5, a sharp line
        // in columns 1 and 98.
        if (state == MPI_HOT)
            tintedBox(p, QRectF(r).adjusted(1.5, 0.5, -1.5, -0.5), hl, 70, 170, 3);
        else if (state == MPI_DISABLEDHOT)
            tintedBox(p, QRectF(r).adjusted(1.5, 0.5, -1.5, -0.5), hl, 30, 80, 3);
        break;
    case MENU_POPUPCHECKBACKGROUND:
        tintedBox(p, QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), hl, 45, 190, 2);
        break;
    case MENU_POPUPCHECK: {
        p->setRenderHint(QPainter::Antialiasing, true);
        QColor ink = pal.color(QPalette::Text);
        if (state == MC_BULLETNORMAL) {
            p->setPen(Qt::NoPen);
            p->setBrush(ink);
            p->drawEllipse(QRectF(r.center().x() - 2.5, r.center().y() - 2.5, 6, 6));
        } else {
            QPen pen(ink, 1.8);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            p->setPen(pen);
            QPainterPath path;
            // The tick scales with the rectangle. In 16 by 16 at the origin, c spans 3.5 to 12.5
            // across and 4.5 to 11.5 down, so the stroke goes from (3.5, 8.35) through (6.92,
            // 11.5) to (12.5, 4.5).
            QRectF c = QRectF(r).adjusted(3.5, 4.5, -3.5, -4.5);
            path.moveTo(c.left(), c.top() + c.height() * 0.55);
            path.lineTo(c.left() + c.width() * 0.38, c.bottom());
            path.lineTo(c.right(), c.top());
            p->drawPath(path);
        }
        break;
    }
    default:
        // The save above has to be undone on this exit too, or the caller's painter keeps an extra
        // saved state.
        p->restore();
        return false;
    }
    p->restore();
    return true;
}

bool DrawThemeText(HTHEME theme, QPainter* p, int part, int state, const QString& text, UINT,
                   const QRect& rect, const QWidget* w)
{
    if (theme != kMenuTheme || !p || part != MENU_POPUPITEM)
        return false;
    const QPalette pal = paletteOf(w);
    // A hot item keeps the normal text colour, because its highlight is only a faint tint over the
    // background.
    QColor c = (state == MPI_DISABLED || state == MPI_DISABLEDHOT) ? pal.color(QPalette::Disabled, QPalette::Text)
                                                                    : pal.color(QPalette::Active, QPalette::Text);
    DrawMenuText(p, text, rect, c);
    return true;
}

QColor GetSysColor(int index, const QWidget* w)
{
    // Menu text here is WindowText, the partner of the Window background, while the themed look
    // pairs Text with Base; mixing the two can cost contrast.
    const QPalette pal = paletteOf(w);
    switch (index) {
    case COLOR_MENU: return pal.color(QPalette::Window);
    case COLOR_MENUTEXT: return pal.color(QPalette::Active, QPalette::WindowText);
    case COLOR_HIGHLIGHT: return pal.color(QPalette::Active, QPalette::Highlight);
    case COLOR_HIGHLIGHTTEXT: return pal.color(QPalette::Active, QPalette::HighlightedText);
    case COLOR_BTNFACE: return pal.color(QPalette::Button);
    case COLOR_BTNSHADOW: return pal.color(QPalette::Mid);
    case COLOR_GRAYTEXT: return pal.color(QPalette::Disabled, QPalette::Text);
    case COLOR_BTNHIGHLIGHT: return pal.color(QPalette::Light);
    case COLOR_3DDKSHADOW: return pal.color(QPalette::Shadow);
    case COLOR_3DLIGHT: return pal.color(QPalette::Midlight);
    default: return QColor(Qt::black);
    }
}

void DrawEdge(QPainter* p, const QRect& r, UINT edge, const QWidget* w)
{
    // Bottom and right are painted last, so they own the top right and bottom left corners.
    auto side = [&](QColor topLeft, QColor bottomRight, const QRect& b) {
        p->fillRect(QRect(b.left(), b.top(), b.width(), 1), topLeft);
        p->fillRect(QRect(b.left(), b.top(), 1, b.height()), topLeft);
        p->fillRect(QRect(b.left(), b.bottom(), b.width(), 1), bottomRight);
        p->fillRect(QRect(b.right(), b.top(), 1, b.height()), bottomRight);
    };
    QRect outer = r;
    if (edge & BDR_RAISEDOUTER)
        side(GetSysColor(COLOR_3DLIGHT, w), GetSysColor(COLOR_3DDKSHADOW, w), outer);
    else if (edge & BDR_SUNKENOUTER)
        side(GetSysColor(COLOR_BTNSHADOW, w), GetSysColor(COLOR_BTNHIGHLIGHT, w), outer);
    // The inner ring moves in one pixel only when an outer ring was asked for; alone it lies on r
    // itself. If raised and sunken are both set for one ring, raised wins.
    QRect inner = (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) ? r.adjusted(1, 1, -1, -1) : r;
    if (edge & BDR_RAISEDINNER)
        side(GetSysColor(COLOR_BTNHIGHLIGHT, w), GetSysColor(COLOR_BTNSHADOW, w), inner);
    else if (edge & BDR_SUNKENINNER)
        side(GetSysColor(COLOR_3DDKSHADOW, w), GetSysColor(COLOR_3DLIGHT, w), inner);
}

void DrawMenuText(QPainter* p, const QString& text, const QRect& rect, const QColor& colour)
{
    p->save();
    p->setFont(MenuFont());
    p->setPen(colour);
    int tab = text.indexOf(QLatin1Char('\t'));
    // Only the first tab splits the text. The shortcut is drawn without the mnemonic flag, so an
    // "&" in it shows as written.
    QString caption = tab >= 0 ? text.left(tab) : text;
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    p->drawText(rect, flags, caption);
    if (tab >= 0) {
        QRect r = rect.adjusted(0, 0, -kShortcutRightPad, 0);
        p->drawText(r, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text.mid(tab + 1));
    }
    p->restore();
}

int MenuTextWidth(const QString& text)
{
    QFontMetrics fm(MenuFont());
    int tab = text.indexOf(QLatin1Char('\t'));
    // Measured without the mnemonic marks, which are drawn as an underline and take no room. A
    // caption 40 wide with a shortcut 50 wide gives 40 + 24 + 50 + 6 = 120; the last 6 is the pad
    // DrawMenuText leaves at the right, so both must use the same constant.
    int w = fm.horizontalAdvance(visibleCaption(tab >= 0 ? text.left(tab) : text));
    if (tab >= 0)
        w += kShortcutGap + fm.horizontalAdvance(text.mid(tab + 1)) + kShortcutRightPad;
    return w;
}

} // namespace uxmenu
