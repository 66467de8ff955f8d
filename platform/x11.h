// The program's own X11 requests, beside what Qt's xcb platform does: the
// connection Qt opened, and what the window manager reads of a top-level
// window before it maps it.
#pragma once
#include <QRect>
#include <optional>

class QWidget;
struct xcb_connection_t;

namespace x11 {

// Qt's connection to the X server; null on any other window system or
// without a GUI application.
xcb_connection_t* Connection();

// Makes the next show of a hidden top-level window map it in the normal
// state, not as an icon. A window minimised before it was hidden keeps
// "initial state: iconic" in its WM_HINTS, and a window manager may leave
// _NET_WM_STATE_HIDDEN on it; a window manager maps a window that carries
// either of them as an icon, so that nothing shows. Both are set back here.
// Does nothing for a shown window or off X11.
void ForgetIconic(QWidget& window);

// Whether the window manager holds the window as an icon now (its WM_STATE
// is Iconic), whatever the toolkit believes. False off X11 or for a window
// not made.
bool IsIconic(const QWidget& window);

// Asks the window manager, once a top-level window was shown (mapped), to
// hold it in the normal state: not an icon, not hidden, maximised when
// `maximised`, and active when `activate`, whatever it still kept of the
// window from before. Does nothing off X11 or for a window not made.
void AskShownNormal(QWidget& window, bool maximised, bool activate);

// Where the frame that the window manager put around a shown top-level
// window stands on the screen, as the X server has it now (the window
// itself when nothing frames it). Nothing off X11 or for a window not made.
// Qt's own frame geometry keeps the frame's margins of the last move or
// size, which may have been read while the window manager was still
// framing the window.
std::optional<QRect> FrameGeometry(const QWidget& window);

} // namespace x11
