#include "platform/hook.h"

#include <QAbstractSpinBox>
#include <QCursor>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWheelEvent>
#include <QWindow>
#include <QSet>
#include <QWidget>
#include <algorithm>
#include <map>
#include <vector>

namespace hook {

namespace {

struct Installed {
    HHOOK handle;
    HOOKPROC proc;
};

// The input event whose record the hook procedures are looking at; its
// modifiers and buttons are the key state until they return.
struct Current {
    Qt::KeyboardModifiers modifiers;
    Qt::MouseButtons buttons;
};

class HookFilter;

struct HookState {
    std::vector<Installed> chain; // oldest first
    HHOOK nextHandle = 1;
    HookFilter* filter = nullptr;
    int passThrough = 0;
    std::vector<Current> current;
    // The last input event handed on: the toolkit hands an event that a
    // widget leaves alone on to the widget's parents, which is still the
    // same message.
    QEvent* lastEvent = nullptr;
    QEvent::Type lastType = QEvent::None;
    quint64 lastTimestamp = 0;
    int lastKey = 0;
    QPointF lastGlobal;
    QPointer<QWidget> lastReceiver;
    std::map<HACCEL, QList<ACCEL>> accelTables;
    // Virtual keys pressed and not yet released, as the key events tell.
    QSet<int> downKeys;
    // The last key events that came from the window system. The page engine
    // hands a key its page left alone back to the page window later, as a
    // copy sent by the program: the same message, seen once already.
    struct SeenKey {
        QEvent::Type type;
        int key;
        quint32 scanCode;
        quint64 timestamp;
    };
    std::vector<SeenKey> seenKeys;
    HACCEL nextAccel = 1;
    UnclaimedKeyHandler unclaimedKey;
};

HookState& state()
{
    static HookState s;
    return s;
}

bool isInputEvent(QEvent::Type t)
{
    switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

quint64 timestampOf(QEvent* e) { return static_cast<QInputEvent*>(e)->timestamp(); }

QPointF globalPositionOf(QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: return QPointF();
    case QEvent::Wheel: return static_cast<QWheelEvent*>(e)->globalPosition();
    default: return static_cast<QMouseEvent*>(e)->globalPosition();
    }
}

// Whether this delivery is the toolkit handing an event already seen on to
// a parent of the widget that had it: a key event travels up as itself,
// with its own time (a fresh press may be built where the last one stood),
// a mouse event as a copy with the same time and place.
bool isPropagation(HookState& s, QWidget* receiver, QEvent* e)
{
    if (!s.lastReceiver || e->type() != s.lastType || receiver == s.lastReceiver
        || !receiver->isAncestorOf(s.lastReceiver))
        return false;
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)
        return e == s.lastEvent && timestampOf(e) == s.lastTimestamp
            && static_cast<QKeyEvent*>(e)->key() == s.lastKey;
    return timestampOf(e) == s.lastTimestamp && globalPositionOf(e) == s.lastGlobal;
}

bool sameKey(const HookState::SeenKey& k, QKeyEvent* e)
{
    return k.type == e->type() && k.key == e->key() && k.scanCode == e->nativeScanCode()
        && k.timestamp == e->timestamp();
}

// Whether a key event is one the window system delivered earlier, now sent
// again by the program (an engine's unhandled key coming back). Fresh key
// events the program makes itself carry their own time, or none.
bool isResentKey(HookState& s, QEvent* e)
{
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
        return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (e->spontaneous()) {
        if (s.seenKeys.size() >= 16)
            s.seenKeys.erase(s.seenKeys.begin());
        s.seenKeys.push_back({e->type(), k->key(), k->nativeScanCode(), k->timestamp()});
        return false;
    }
    if (k->timestamp() == 0)
        return false;
    return std::any_of(s.seenKeys.begin(), s.seenKeys.end(), [k](const HookState::SeenKey& seen) { return sameKey(seen, k); });
}

quintptr mouseStateBits(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    quintptr bits = 0;
    if (buttons & Qt::LeftButton)
        bits |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        bits |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        bits |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier)
        bits |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        bits |= MK_CONTROL;
    return bits;
}

UINT buttonMessage(QEvent::Type t, Qt::MouseButton b)
{
    int base = 0;
    switch (b) {
    case Qt::LeftButton: base = WM_LBUTTONDOWN; break;
    case Qt::RightButton: base = WM_RBUTTONDOWN; break;
    case Qt::MiddleButton: base = WM_MBUTTONDOWN; break;
    default: return WM_NULL;
    }
    switch (t) {
    case QEvent::MouseButtonPress: return UINT(base);
    case QEvent::MouseButtonRelease: return UINT(base + 1);
    case QEvent::MouseButtonDblClick: return UINT(base + 2);
    default: return WM_NULL;
    }
}

// Offers a key press on its way to its window itself to the unclaimed-key
// handler; true when the handler used it up.
bool offerUnclaimed(HookState& s, QWidget* window, QEvent* e)
{
    if (e->type() != QEvent::KeyPress || !window->isWindow() || !s.unclaimedKey || s.passThrough > 0)
        return false;
    MSG msg = MessageOfEvent(window, e);
    s.current.push_back({static_cast<QInputEvent*>(e)->modifiers(), {}});
    bool used = false;
    try {
        const UnclaimedKeyHandler handler = s.unclaimedKey;
        used = handler(&msg);
    } catch (...) {
        // As for the procedures: the key goes on as it was.
    }
    s.current.pop_back();
    return used;
}

class HookFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (!isInputEvent(e->type()) || !watched->isWidgetType())
            return false;
        HookState& s = state();
        auto* receiver = static_cast<QWidget*>(watched);
        if (isPropagation(s, receiver, e))
            return offerUnclaimed(s, receiver, e);
        if (isResentKey(s, e))
            return false;
        s.lastEvent = e;
        s.lastType = e->type();
        s.lastTimestamp = timestampOf(e);
        s.lastGlobal = globalPositionOf(e);
        s.lastKey = (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)
                        ? static_cast<QKeyEvent*>(e)->key()
                        : 0;
        s.lastReceiver = receiver;
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(e);
            const int vk = VirtualKeyOfQtKey(k->key(), k->modifiers());
            if (e->type() == QEvent::KeyPress)
                s.downKeys.insert(vk);
            else if (!k->isAutoRepeat())
                s.downKeys.remove(vk);
        }
        if (s.passThrough > 0)
            return false;
        if (s.chain.empty())
            return offerUnclaimed(s, receiver, e);

        MSG msg = MessageOfEvent(receiver, e);
        if (msg.message == WM_NULL)
            return false;
        auto* input = static_cast<QInputEvent*>(e);
        Current now{input->modifiers(), {}};
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
            now.buttons = e->type() == QEvent::Wheel ? static_cast<QWheelEvent*>(e)->buttons()
                                                     : static_cast<QMouseEvent*>(e)->buttons();
        s.current.push_back(now);
        // The newest procedure first; each calls the next itself.
        const HOOKPROC proc = s.chain.back().proc;
        try {
            proc(HC_ACTION, PM_REMOVE, &msg);
        } catch (...) {
            // A procedure that fails leaves the message as it was. No failure
            // may leave through the event dispatch; the program's own
            // procedure logs its failures itself, so what arrives here comes
            // from past it and the platform layer has no log to write to.
        }
        s.current.pop_back();
        if (msg.message == WM_NULL)
            return true;
        return offerUnclaimed(s, receiver, e);
    }
};

} // namespace

namespace {

// The one application-wide filter, made when first needed.
void ensureFilter(HookState& s)
{
    if (s.filter || !qApp)
        return;
    s.filter = new HookFilter;
    s.filter->setParent(qApp);
    qApp->installEventFilter(s.filter);
}

} // namespace

HHOOK SetGetMessageHook(HOOKPROC proc)
{
    if (!qApp || !proc)
        return 0;
    HookState& s = state();
    ensureFilter(s);
    const HHOOK h = s.nextHandle++;
    s.chain.push_back({h, std::move(proc)});
    return h;
}

void SetUnclaimedKeyHandler(UnclaimedKeyHandler handler)
{
    HookState& s = state();
    s.unclaimedKey = std::move(handler);
    if (s.unclaimedKey)
        ensureFilter(s);
}

bool UnhookGetMessageHook(HHOOK hook)
{
    HookState& s = state();
    auto it = std::find_if(s.chain.begin(), s.chain.end(), [hook](const Installed& i) { return i.handle == hook; });
    if (it == s.chain.end())
        return false;
    s.chain.erase(it);
    return true;
}

qintptr CallNextHookEx(HHOOK hook, int code, quintptr wParam, MSG* msg)
{
    HookState& s = state();
    auto it = std::find_if(s.chain.begin(), s.chain.end(), [hook](const Installed& i) { return i.handle == hook; });
    if (it == s.chain.end() || it == s.chain.begin())
        return 0;
    const HOOKPROC next = std::prev(it)->proc;
    return next(code, wParam, msg);
}

ScopedPassThrough::ScopedPassThrough() { ++state().passThrough; }
ScopedPassThrough::~ScopedPassThrough() { --state().passThrough; }

MSG MessageOfEvent(QWidget* receiver, QEvent* e)
{
    MSG msg;
    msg.hwnd = receiver;
    msg.event = e;
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool down = e->type() == QEvent::KeyPress;
        // Alt alone, or Alt with another key, makes a system key message;
        // Ctrl+Alt (AltGr on many keyboards) does not.
        const bool alt = (k->modifiers() & Qt::AltModifier) && !(k->modifiers() & Qt::ControlModifier);
        const bool altKey = k->key() == Qt::Key_Alt;
        msg.message = (alt || altKey) ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
        msg.wParam = quintptr(VirtualKeyOfQtKey(k->key(), k->modifiers()));
        qint64 data = 1; // repeat count
        if (k->modifiers() & Qt::AltModifier)
            data |= KF_ALTDOWN;
        if (!down || k->isAutoRepeat())
            data |= KF_REPEAT;
        if (!down)
            data |= KF_UP;
        msg.lParam = data;
        msg.time = quint32(k->timestamp());
        msg.pt = QCursor::pos();
        return msg;
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* m = static_cast<QMouseEvent*>(e);
        msg.message = e->type() == QEvent::MouseMove ? WM_MOUSEMOVE : buttonMessage(e->type(), m->button());
        msg.wParam = mouseStateBits(m->buttons(), m->modifiers());
        const QPoint local = m->position().toPoint();
        msg.lParam = MakeLParam(local.x(), local.y());
        msg.time = quint32(m->timestamp());
        msg.pt = m->globalPosition().toPoint();
        return msg;
    }
    case QEvent::Wheel: {
        auto* w = static_cast<QWheelEvent*>(e);
        msg.message = WM_MOUSEWHEEL;
        msg.wParam = mouseStateBits(w->buttons(), w->modifiers()) | (quintptr(quint16(qint16(w->angleDelta().y()))) << 16);
        msg.pt = w->globalPosition().toPoint();
        msg.lParam = MakeLParam(msg.pt.x(), msg.pt.y());
        msg.time = quint32(w->timestamp());
        return msg;
    }
    default:
        return msg;
    }
}

// ---- accelerator tables ------------------------------------------------

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count)
{
    if (!entries || count <= 0)
        return 0;
    HookState& s = state();
    const HACCEL h = s.nextAccel++;
    s.accelTables[h] = QList<ACCEL>(entries, entries + count);
    return h;
}

bool DestroyAcceleratorTable(HACCEL table) { return state().accelTables.erase(table) > 0; }

QList<ACCEL> AcceleratorEntries(HACCEL table)
{
    const auto& tables = state().accelTables;
    const auto it = tables.find(table);
    return it == tables.end() ? QList<ACCEL>() : it->second;
}

int AcceleratorCommand(const QList<ACCEL>& entries, int vk, bool ctrl, bool shift, bool alt)
{
    if (vk == 0)
        return 0;
    for (const ACCEL& a : entries) {
        if (!(a.fVirt & FVIRTKEY) || a.key != vk)
            continue;
        if (bool(a.fVirt & FCONTROL) != ctrl || bool(a.fVirt & FSHIFT) != shift || bool(a.fVirt & FALT) != alt)
            continue;
        return a.cmd;
    }
    return 0;
}

int TranslateAcceleratorW(QWidget* window, HACCEL table, const MSG* msg)
{
    if (!window || !msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return 0;
    const auto& tables = state().accelTables;
    const auto it = tables.find(table);
    if (it == tables.end())
        return 0;
    const int cmd = AcceleratorCommand(it->second, int(msg->wParam), IsKeyDown(VK_CONTROL), IsKeyDown(VK_SHIFT),
                                       IsKeyDown(VK_MENU));
    if (cmd == 0)
        return 0;
    MenuMessageEvent command(MenuMessageEvent::WM_COMMAND, MAKELONG(UINT(cmd), 1), 0);
    QCoreApplication::sendEvent(window, &command);
    return 1;
}

// ---- key state, caret, focus -------------------------------------------

int VirtualKeyOfQtKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // Letters and digits carry their character code in both worlds.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return VK_F1 + (qtKey - Qt::Key_F1);
    const bool keypad = modifiers & Qt::KeypadModifier;
    switch (qtKey) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Equal: return VK_OEM_PLUS;
    case Qt::Key_Plus: return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Minus: return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_Underscore: return VK_OEM_MINUS;
    case Qt::Key_Asterisk: return keypad ? 0x6A : 0x38;
    case Qt::Key_Slash: return keypad ? 0x6F : 0xBF;
    default: return 0;
    }
}

bool IsKeyDown(int vk)
{
    const HookState& s = state();
    Qt::KeyboardModifiers mods;
    Qt::MouseButtons buttons;
    if (!s.current.empty()) {
        mods = s.current.back().modifiers;
        buttons = s.current.back().buttons;
    } else {
        // The window system's state now; a key the program was sent (and
        // the window system never saw) counts until the next input event.
        mods = QGuiApplication::queryKeyboardModifiers() | QGuiApplication::keyboardModifiers();
        buttons = QGuiApplication::mouseButtons();
    }
    switch (vk) {
    case VK_LBUTTON: return buttons & Qt::LeftButton;
    case VK_RBUTTON: return buttons & Qt::RightButton;
    case VK_MBUTTON: return buttons & Qt::MiddleButton;
    case VK_SHIFT: return mods & Qt::ShiftModifier;
    case VK_CONTROL: return mods & Qt::ControlModifier;
    case VK_MENU: return mods & Qt::AltModifier;
    default: return s.downKeys.contains(vk);
    }
}

QWidget* GetCaretWindow()
{
    QWidget* w = QApplication::focusWidget();
    if (!w)
        return nullptr;
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w))
        return w;
    if (auto* t = qobject_cast<QTextEdit*>(w))
        return t->isReadOnly() ? nullptr : w;
    if (auto* t = qobject_cast<QPlainTextEdit*>(w))
        return t->isReadOnly() ? nullptr : w;
    if (w->testAttribute(Qt::WA_InputMethodEnabled) && w->inputMethodQuery(Qt::ImEnabled).toBool())
        return w;
    return nullptr;
}

QWidget* GetForegroundWindow()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    // The toolkit forgets its active window when that window hides, and
    // does not learn it again when the window comes back and takes the
    // keyboard once more (its keyboard window never changed meanwhile):
    // the shown window whose native window has the keyboard is in front.
    const QWindow* keyboard = QGuiApplication::focusWindow();
    if (!keyboard || !keyboard->isActive())
        return nullptr;
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto it = std::find_if(windows.cbegin(), windows.cend(), [keyboard](const QWidget* w) {
        return w->isVisible() && w->windowHandle() == keyboard;
    });
    return it == windows.cend() ? nullptr : *it;
}

quintptr MouseStateBits(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) { return mouseStateBits(buttons, mods); }

namespace {
constexpr char kOwnerProperty[] = "corvane.ownerWindow";
}

QWidget* GetOwnerWindow(QWidget* window)
{
    if (!window)
        return nullptr;
    if (QWidget* parent = window->parentWidget())
        return parent->window();
    return window->property(kOwnerProperty).value<QPointer<QWidget>>().data();
}

void SetOwnerWindow(QWidget* window, QWidget* owner)
{
    if (window && owner != window)
        window->setProperty(kOwnerProperty, QVariant::fromValue(QPointer<QWidget>(owner)));
}

bool IsOwnedBy(QWidget* window, QWidget* owner)
{
    if (!window || !owner)
        return false;
    // Owners never form a ring on their own; the bound keeps a ring made by
    // mistake from hanging the keyboard.
    QWidget* w = GetOwnerWindow(window->window());
    for (int depth = 0; w && depth < 32; ++depth, w = GetOwnerWindow(w))
        if (w == owner)
            return true;
    return false;
}

} // namespace hook
