// What the main window does on a request from outside it: the update
// program's close, a second start's call to come forward, the tray.
#pragma once
#include <Qt>
#include <cstdint>
#include <optional>

class MDIFrmMain;
class QWidget;

// Closes the main window without the close question (the update program's
// request, the tray's exit, the session's end). Open menus and dialogs are
// closed first (one that stays is taken down as its Cancel would) and the
// window right after them; pages' boxes are answered without showing from
// now on. The close is taken up again until the window is gone: it never
// gives up.
void CloseMainWindowWithoutQuestion(MDIFrmMain& main);

// The end of the user's session (a shutdown, a logout, `kill`, a closed
// terminal, Ctrl+C, the session manager): the main window closes as a close
// by the system does, without a question, and the program ends once it is
// gone, whatever other windows are open. Without a main window (the page
// manager of a recovery start still waiting for the user's choice, or the
// window already gone) the program ends at once: the page manager's
// question stays for the next start, since nothing was chosen.
void EndSession(MDIFrmMain* main);

// The state a window comes back in when it is brought forward; never
// minimised. A window the program hid (minimised, then hidden) comes back in
// the state it had before that minimise, `beforeHide`: over the hide the
// window system forgets that it was maximised or full screen. Any other
// window, minimised or shown, keeps the state it holds now.
Qt::WindowStates StateToShowIn(Qt::WindowStates now, bool hidden, std::optional<Qt::WindowStates> beforeHide);

// The window state the close stores for the next start ([WindowState]
// State: 0 normal, 1 minimised, 2 maximised). A window the program put away
// (hidden in the tray, or only minimised where nothing could bring it back
// from the tray) is stored in the state it comes back in, so that a
// browser closed from the tray or by the session's end starts as it was
// shown (maximised stays maximised); a window the user minimised is stored
// minimised.
int32_t StoredWindowState(Qt::WindowStates now, bool hidden, std::optional<Qt::WindowStates> beforeHide);
