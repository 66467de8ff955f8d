// The message hook of the GUI thread: installing and removing it, the hook
// procedure, and the routing of key messages (the accelerator table first,
// then the main window's keyboard handler, keys given back to the address
// and search boxes, then the current page's own accelerator handling; in a
// tool window of the main window the accelerator table alone). Mouse
// messages go to the mouse state machine (FilterMouseMessage).
#pragma once
#include "platform/hook.h"

#include <QPointer>
#include <functional>

class QWidget;

struct MsgHookState {
    hook::HHOOK gMsgHook = 0;
    hook::HACCEL gAccelTable = 0;
    QPointer<QWidget> gMsgHookMainHwnd;
    QPointer<QWidget> gMsgCaretHwnd;
    bool gMsgHandled = false;
};
MsgHookState& msgHookState();

// Installs the hook, builds the accelerator table and keeps the main
// window; each step that fails is skipped. Once per run, after the main
// window has been shown.
void InstallMessageHook();
// Removes the hook and destroys the accelerator table (first thing in the
// main window's unload).
void RemoveMessageHook();

qintptr GetMessageHookProc(int code, quintptr wParam, hook::MSG* msg);

// The window showing the caret in the GUI thread, null for none.
QWidget* GetCaretWindow();

// The window that has the keyboard, as the key routing sees it.
enum class KeyWindow {
    Other, // no window of the main window's: keys pass untouched
    Main,  // the main window: the whole routing
    Tool,  // a tool window of the main window (page manager, collection
           // board, floating favourites ...): its keys go to it first; the
           // main window's accelerator keys it leaves reach their commands
};

// What decides the kind of the window in front.
struct KeyWindowFacts {
    bool isMain = false;      // it is the main window
    bool ownedByMain = false; // the main window owns it (or owns its owner)
    bool toolKind = false;    // a tool or plain window: no dialog, pop-up or tip
    bool modalOpen = false;   // a modal window of the program is open
    bool mainEnabled = false; // the main window takes input
};
KeyWindow KeyWindowOf(const KeyWindowFacts& f);

// What the routing of one key message reads and calls. The hook fills it
// from the running program; a test fills it with a case.
struct KeyRouteEnv {
    // The window in front.
    KeyWindow keyWindow = KeyWindow::Other;
    std::function<bool(int vk)> keyDown;
    std::function<void()> enableMainWindow;
    // The accelerator table against the main window: non-zero when an entry
    // matched (its command has then been sent).
    std::function<int(const hook::MSG*)> translateAccelerator;
    std::function<QWidget*()> caretWindow;
    QWidget* addressEdit = nullptr;
    QWidget* searchEdit = nullptr;
    std::function<int(int key, qint64 data)> dropMenuKeyDown;
    std::function<int(int key, qint64 data)> dropMenuKeyUp;
    int focusState = 0;
    int pageCount = 0;
    // The current page's accelerator handling: true when it took the key.
    std::function<bool(hook::MSG*)> pageTranslateAccelerator;
};

// Routes one keyboard message (0x100..0x108) as the hook does; returns the
// handled flag. Sets gMsgCaretHwnd when the routing reads the caret. Keys in
// a tool window pass untouched here: the window has them first.
bool RouteKeyMessage(hook::MSG* msg, const KeyRouteEnv& env);
// A key press that no widget of the window in front used (the window keeps
// the keys it uses: typing, editing, Enter, arrows, its buttons' letters):
// in a tool window of the main window it goes to the main window's
// accelerator table, so that the main window's command keys work there.
// True when a command took it.
bool RouteUnclaimedKey(hook::MSG* msg, const KeyRouteEnv& env);

// The environment of the running program for a key message.
KeyRouteEnv ProgramKeyRouteEnv();
