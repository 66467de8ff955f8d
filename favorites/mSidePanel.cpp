/*
 * Loads and saves the side panel's numbers and works out sizes, positions and keyboard moves for
 * it. Loading and saving use the same section and key names, so a key renamed in one has to be
 * renamed in the other. The remaining functions compute from their arguments alone and leave it to
 * the caller to apply the result to a window.
 */
#include "favorites/mSidePanel.h"

#include "app/cINIFile.h"
#include "app/mSettingIO.h"

#include <algorithm>
#include <utility>

namespace {
const QString kSection = QStringLiteral("Sidebar");
}

SidebarSettings LoadSidebarSettings(const QString& iniFile)
{
    cINIFile ini;
    ini.IniFile = iniFile;
    SidebarSettings s;
    s.gSidebarState = ini.ReadInt(kSection, QStringLiteral("State"), 0);
    s.gSidebarWidth = ini.ReadInt(kSection, QStringLiteral("Width"), 200);
    s.gSidebarLeft = ini.ReadInt(kSection, QStringLiteral("left"), 10);
    s.gSidebarTop = ini.ReadInt(kSection, QStringLiteral("top"), 100);
    s.gSidebarW = ini.ReadInt(kSection, QStringLiteral("w"), 200);
    s.gSidebarH = ini.ReadInt(kSection, QStringLiteral("h"), 400);
    return s;
}

SaveResult SaveSidebarSettings(const QString& iniFile, const SidebarSettings& s)
{
    cINIFile ini;
    ini.IniFile = iniFile;
    const std::pair<const char*, int> keys[] = {{"State", s.gSidebarState}, {"Width", s.gSidebarWidth},
                                                {"left", s.gSidebarLeft},   {"top", s.gSidebarTop},
                                                {"w", s.gSidebarW},         {"h", s.gSidebarH}};
    // One write of the file for the six keys.
    QList<profile::ProfileEdit> edits;
    for (const auto& [key, value] : keys)
        edits.append({profile::ProfileEdit::SetKey, kSection, QString::fromLatin1(key), NumberWithBlank(value), {}});
    return ini.WriteEdits(edits);
}

int ClampFloatWidth(int width, int border, int toolbarPx)
{
    int out = width;
    if (border + toolbarPx + 20 >= out)
        out = border + toolbarPx + 20;
    // The upper limit comes last and so wins over the minimum: toolbar 100 and border 4 keep the
    // width within 124..300, but toolbar 8 and border 4 give 32 first and then 24. A toolbar width
    // of 0 skips the limit, which would otherwise make the width 0.
    if (toolbarPx > 0 && 3 * toolbarPx <= out)
        out = 3 * toolbarPx;
    return out;
}

QRect PlaceOnScreen(const QRect& wanted, const QList<QRect>& screens)
{
    if (screens.isEmpty())
        return wanted;
    QRect r(wanted.topLeft(), QSize(std::max(wanted.width(), 50), std::max(wanted.height(), 50)));
    const QRect* home = nullptr;
    for (const QRect& s : screens) {
        const QRect seen = s.intersected(r);
        // The first screen in list order that shows enough of the window wins, even if a later one
        // shows more.
        if (seen.width() >= 40 && seen.height() >= 20) {
            home = &s;
            break;
        }
    }
    if (!home) {
        home = &screens.first();
        r.moveTopLeft(home->topLeft());
    }
    r.setWidth(std::min(r.width(), std::max(50, home->width())));
    r.setHeight(std::min(r.height(), std::max(50, home->height())));
    // Right and bottom are corrected before left and top, so the top left corner stays visible if
    // the window is still larger than the screen. On a screen spanning x 0..1919, a window 200
    // wide at 1800 moves to 1720.
    if (r.right() > home->right())
        r.moveRight(home->right());
    if (r.bottom() > home->bottom())
        r.moveBottom(home->bottom());
    if (r.left() < home->left())
        r.moveLeft(home->left());
    if (r.top() < home->top())
        r.moveTop(home->top());
    return r;
}

PanelHideSteps StepsWhenPanelHides(PanelKeyboard keyboard, bool floating, bool pageOpen)
{
    if (keyboard != PanelKeyboard::InPanel)
        return {};
    return {pageOpen, floating};
}
