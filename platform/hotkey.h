// Global hot keys: a key combination that reaches a window of the program
// whichever program has the keyboard. On X11 the key is grabbed on the root
// window through XCB and picked out of the event stream by a native event
// filter; a hit is posted to the registered window as a HotKeyEvent (the
// WM_HOTKEY message). Other window systems have no global keys for a client:
// there RegisterHotKey fails and HotKeysSupported() answers false.
#pragma once
#include <QEvent>
#include <QString>

class QWidget;

namespace hotkey {

// Modifier bits of a hot key.
inline constexpr unsigned MOD_ALT = 0x1;
inline constexpr unsigned MOD_CONTROL = 0x2;
inline constexpr unsigned MOD_SHIFT = 0x4;
inline constexpr unsigned MOD_WIN = 0x8;

// Virtual keys used by the program's hot keys.
inline constexpr unsigned VK_F1 = 0x70;
inline constexpr unsigned VK_F12 = 0x7B;

// The WM_HOTKEY message posted to the window that registered the key.
class HotKeyEvent : public QEvent {
public:
    explicit HotKeyEvent(int id) : QEvent(eventType()), id(id) {}
    static QEvent::Type eventType();
    int id;
};

// True when this window system lets the program grab keys globally (X11).
bool HotKeysSupported();

// Grabs the key for the window under the id. False when the window system
// has no global keys, the key is unknown, or another program holds the
// combination. A second registration of the same window and id replaces
// the first.
bool RegisterHotKey(QWidget* window, int id, unsigned modifiers, unsigned vk);
// Lets the key of that window and id go; false when none was registered.
bool UnregisterHotKey(QWidget* window, int id);

// "Ctrl+Alt+Shift+Win+<key>" (the modifiers present, in that order);
// empty for a key without a name.
QString HotKeyText(unsigned modifiers, unsigned vk);
// The reverse: modifiers in any order, case and blanks ignored, "Control"
// for "Ctrl"; exactly one key, last. False (outputs untouched) otherwise.
bool ParseHotKeyText(const QString& text, unsigned& modifiers, unsigned& vk);
// The X keysym of a virtual key, 0 for a key without one.
unsigned KeySymOfVirtualKey(unsigned vk);

} // namespace hotkey
