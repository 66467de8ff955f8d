#include "uikit/mWindowShow.h"
#include "platform/x11.h"

#include <QWidget>

void BringWindowForward(QWidget& window, Qt::WindowStates state, bool activate)
{
    // A shown window that is minimised comes out of it with its new state.
    // One the window manager holds as an icon unknown to the toolkit would
    // stay one (a show of a shown window does nothing, and an icon is not
    // raised or activated): it is taken down and mapped anew.
    if (window.isVisible() && !window.isMinimized() && x11::IsIconic(window))
        window.hide();
    // A window hidden after a minimise would otherwise be mapped again as an
    // icon: on the screen it stays hidden.
    if (!window.isVisible())
        x11::ForgetIconic(window);
    const Qt::WindowStates shown = state & ~(Qt::WindowMinimized | Qt::WindowActive);
    if (!activate) {
        // Shown beside the window that has the keyboard, which keeps it.
        const bool quiet = window.testAttribute(Qt::WA_ShowWithoutActivating);
        window.setAttribute(Qt::WA_ShowWithoutActivating);
        window.setWindowState(shown);
        window.show();
        window.raise();
        window.setAttribute(Qt::WA_ShowWithoutActivating, quiet);
        x11::AskShownNormal(window, shown & Qt::WindowMaximized, false);
        return;
    }
    window.setWindowState(shown | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
    // The window manager may still hold the window as an icon, or have lost
    // its maximised state on the way, whatever the toolkit believes and
    // whatever the window told it before: asked once more, after the map.
    x11::AskShownNormal(window, shown & Qt::WindowMaximized, true);
}

void BringWindowForward(QWidget& window) { BringWindowForward(window, window.windowState()); }
