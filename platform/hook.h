// The GUI thread's input hook, the accelerator tables, the key and button
// state, the caret window and the owners of windows.
//
// Message hook: one application-wide event filter sees every input event of
// the GUI thread before the widget it is meant for (the page views' inner
// widgets included: the engine delivers input to the view's focus proxy,
// not to the view). Each input event is handed to the installed hook
// procedures once, as a message record in the form the program's routing
// reads (window, message number, wParam, lParam, time, point). A procedure
// that sets the record's message to WM_NULL swallows the event: its widget
// never sees it. A key press that no widget of its window used is offered
// once more at the window itself (SetUnclaimedKeyHandler).
//
// Key events: KeyPress -> WM_KEYDOWN (WM_SYSKEYDOWN with Alt held), KeyRelease
// -> WM_KEYUP (WM_SYSKEYUP); wParam is the virtual-key code, lParam the key
// data (bit 29: Alt held, bit 30: the key was already down, bit 31: the key
// is being released). The toolkit has no separate character messages: the
// text travels in the key event, so swallowing a key-down swallows its
// character as well.
//
// Mouse events: moves, presses and releases of the left, right and middle
// buttons, double clicks and the wheel; wParam holds the MK_* state bits,
// lParam the point in the receiving widget (MakeLParam), pt the screen point.
#pragma once
#include "platform/menu.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>

class QEvent;
class QKeyEvent;

namespace hook {

// Message numbers.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_DEADCHAR = 0x0103;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_SYSDEADCHAR = 0x0107;
inline constexpr UINT WM_KEYLAST = 0x0108;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;

// Hook codes and the removal flag handed to a hook procedure.
inline constexpr int HC_ACTION = 0;
inline constexpr quintptr PM_NOREMOVE = 0;
inline constexpr quintptr PM_REMOVE = 1;

// Mouse state bits of a mouse message's wParam.
inline constexpr quintptr MK_LBUTTON = 0x01;
inline constexpr quintptr MK_RBUTTON = 0x02;
inline constexpr quintptr MK_SHIFT = 0x04;
inline constexpr quintptr MK_CONTROL = 0x08;
inline constexpr quintptr MK_MBUTTON = 0x10;
// The MK_* bits of buttons and modifiers.
quintptr MouseStateBits(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);

// Key data bits of a key message's lParam.
inline constexpr qint64 KF_ALTDOWN = qint64(1) << 29;
inline constexpr qint64 KF_REPEAT = qint64(1) << 30;
inline constexpr qint64 KF_UP = qint64(1) << 31;

// Virtual keys the program names.
inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_MBUTTON = 0x04;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_ADD = 0x6B;
inline constexpr int VK_SUBTRACT = 0x6D;
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_OEM_PLUS = 0xBB;
inline constexpr int VK_OEM_MINUS = 0xBD;

// The message record handed to a hook procedure. `event` is the toolkit's
// event behind it (for a procedure that needs more than the record).
struct MSG {
    QPointer<QWidget> hwnd;
    UINT message = WM_NULL;
    quintptr wParam = 0;
    qint64 lParam = 0;
    quint32 time = 0;
    QPoint pt;
    QEvent* event = nullptr;
};

inline constexpr qint64 MakeLParam(int x, int y) { return qint64(x) + qint64(y) * 65536; }

// A hook procedure: code, removal flag, message record; returns what the
// next hook returns (CallNextHookEx).
using HOOKPROC = std::function<qintptr(int code, quintptr wParam, MSG* msg)>;
using HHOOK = quintptr;

// Installs a procedure in front of the GUI thread's hook chain; 0 when no
// application object exists.
HHOOK SetGetMessageHook(HOOKPROC proc);
// Removes it; false for a handle that is not installed.
bool UnhookGetMessageHook(HHOOK hook);
// Calls the procedure installed before `hook` (0 when there is none).
qintptr CallNextHookEx(HHOOK hook, int code, quintptr wParam, MSG* msg);

// A key press that no widget of its window used (each ignored it on its
// way up, or the window itself has the keyboard) comes last to the window
// itself: there the handler set here is offered it, after the hook
// procedures saw it first, with the window as the record's window. It
// returns true to use the key up. One handler; an empty one removes it.
using UnclaimedKeyHandler = std::function<bool(MSG* msg)>;
void SetUnclaimedKeyHandler(UnclaimedKeyHandler handler);

// Input events sent while one of these lives pass no hook procedure: the
// program replaying a key it held back.
class ScopedPassThrough {
public:
    ScopedPassThrough();
    ~ScopedPassThrough();
    ScopedPassThrough(const ScopedPassThrough&) = delete;
    ScopedPassThrough& operator=(const ScopedPassThrough&) = delete;
};

// The record of a toolkit event, or a record with WM_NULL for an event that
// is no input message. `receiver` is the widget the event goes to.
MSG MessageOfEvent(QWidget* receiver, QEvent* event);

// ---- accelerator tables ------------------------------------------------

inline constexpr unsigned char FVIRTKEY = 0x01;
inline constexpr unsigned char FNOINVERT = 0x02;
inline constexpr unsigned char FSHIFT = 0x04;
inline constexpr unsigned char FCONTROL = 0x08;
inline constexpr unsigned char FALT = 0x10;

struct ACCEL {
    unsigned char fVirt = 0;
    quint16 key = 0;
    quint16 cmd = 0;
};
using HACCEL = quintptr;

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
bool DestroyAcceleratorTable(HACCEL table);
// The entries of a live table (empty for an unknown handle).
QList<ACCEL> AcceleratorEntries(HACCEL table);
// The command of the first entry that a key-down of `vk` with exactly the
// modifiers held matches; 0 when none does. Entries without FVIRTKEY stand
// for characters, which no message of this toolkit carries: they never
// match.
int AcceleratorCommand(const QList<ACCEL>& entries, int vk, bool ctrl, bool shift, bool alt);
// Translates a key-down or system key-down message against the table: when
// an entry matches the key and the modifiers held now (IsKeyDown), sends the
// window WM_COMMAND with the entry's command in the low word and 1 in the
// high word, and returns non-zero.
int TranslateAcceleratorW(QWidget* window, HACCEL table, const MSG* msg);

// ---- key state, caret, focus -------------------------------------------

// The virtual-key code of a toolkit key (0 for a key without one). The
// keypad's plus and minus are VK_ADD and VK_SUBTRACT, the main keyboard's
// VK_OEM_PLUS and VK_OEM_MINUS.
int VirtualKeyOfQtKey(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// True while the key or mouse button is down. Mouse buttons (1 left, 2
// right, 4 middle) and Shift, Ctrl, Alt (16, 17, 18): the state the input
// event being handed to the hook carries, else the window system's state
// now. Other keys: pressed and not yet released by the key events the
// program has seen since a hook was first installed.
bool IsKeyDown(int vk);

// The window showing the caret in the GUI thread: the focus widget when it
// takes typed text now (a line or text editor, or a widget with input
// methods enabled, such as a page whose focused element is a text field),
// else null.
QWidget* GetCaretWindow();

// The top-level window that takes the keyboard now: an open pop-up menu,
// else the active window, else the shown window whose native window has the
// keyboard (the toolkit may have forgotten it as its active window); null
// when another program has it.
QWidget* GetForegroundWindow();

// ---- owned windows -------------------------------------------------------

// The owner of a top-level window: the window its parent widget lies in,
// else the owner given to it later (SetOwnerWindow); null for none.
QWidget* GetOwnerWindow(QWidget* window);
// Gives a top-level window made before its owner existed that owner.
void SetOwnerWindow(QWidget* window, QWidget* owner);
// Whether `owner` owns `window`, directly or through the owners' owners.
bool IsOwnedBy(QWidget* window, QWidget* owner);

} // namespace hook
