// Global hot keys over XCB: a passive key grab on every root window, for the
// combination itself and with Caps Lock and Num Lock held as well (those
// locks would otherwise make the combination miss). The grab's key presses
// arrive at the root window, where no widget sees them; the native event
// filter matches them against the registrations and posts the hot key to
// its window.
#include "platform/hotkey.h"
#include "platform/x11.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <cstdlib>
#include <xcb/xcb.h>

namespace hotkey {
namespace {

struct KeyName {
    unsigned vk;
    const char* name;
    unsigned keysym;
};

// The keys a hot key may use, with their names in hot-key texts and their
// X keysyms. Letters and digits and F1..F24 are filled in by rule below.
constexpr KeyName kKeys[] = {
    {0x08, "Backspace", 0xFF08}, {0x09, "Tab", 0xFF09},       {0x0D, "Enter", 0xFF0D},
    {0x13, "Pause", 0xFF13},     {0x1B, "Esc", 0xFF1B},       {0x20, "Space", 0x0020},
    {0x21, "PageUp", 0xFF55},    {0x22, "PageDown", 0xFF56},  {0x23, "End", 0xFF57},
    {0x24, "Home", 0xFF50},      {0x25, "Left", 0xFF51},      {0x26, "Up", 0xFF52},
    {0x27, "Right", 0xFF53},     {0x28, "Down", 0xFF54},      {0x2D, "Insert", 0xFF63},
    {0x2E, "Delete", 0xFFFF},
};

struct Modifier {
    unsigned bit;
    const char* name;
};
constexpr Modifier kModifiers[] = {{MOD_CONTROL, "Ctrl"}, {MOD_ALT, "Alt"}, {MOD_SHIFT, "Shift"}, {MOD_WIN, "Win"}};

QString keyName(unsigned vk)
{
    if (vk >= 0x41 && vk <= 0x5A)
        return QString(QChar(char16_t(vk)));
    if (vk >= 0x30 && vk <= 0x39)
        return QString(QChar(char16_t(vk)));
    if (vk >= 0x60 && vk <= 0x69)
        return QStringLiteral("Num") + QString::number(vk - 0x60);
    if (vk >= VK_F1 && vk <= VK_F1 + 23)
        return QStringLiteral("F") + QString::number(vk - VK_F1 + 1);
    for (const KeyName& k : kKeys)
        if (k.vk == vk)
            return QString::fromLatin1(k.name);
    return QString();
}

// The virtual key of a key name (any case), 0 when there is none.
unsigned keyOfName(const QString& name)
{
    for (unsigned vk = 0x01; vk <= 0xFE; ++vk)
        if (const QString n = keyName(vk); !n.isEmpty() && n.compare(name, Qt::CaseInsensitive) == 0)
            return vk;
    return 0;
}

// ---- XCB ----

constexpr uint16_t kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr uint16_t kComboMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

uint16_t xModifiers(unsigned modifiers)
{
    uint16_t m = 0;
    if (modifiers & MOD_SHIFT)
        m |= XCB_MOD_MASK_SHIFT;
    if (modifiers & MOD_CONTROL)
        m |= XCB_MOD_MASK_CONTROL;
    if (modifiers & MOD_ALT)
        m |= XCB_MOD_MASK_1;
    if (modifiers & MOD_WIN)
        m |= XCB_MOD_MASK_4;
    return m;
}

QList<xcb_window_t> rootWindows(xcb_connection_t* c)
{
    QList<xcb_window_t> roots;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it))
        roots.append(it.data->root);
    return roots;
}

// The first key code that carries the keysym, 0 when the keyboard has none.
xcb_keycode_t keycodeOf(xcb_connection_t* c, unsigned keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr);
    if (!reply)
        return 0;
    xcb_keycode_t found = 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int n = xcb_get_keyboard_mapping_keysyms_length(reply);
    const int per = reply->keysyms_per_keycode;
    for (int i = 0; per > 0 && i < n; ++i)
        if (syms[i] == keysym) {
            found = xcb_keycode_t(setup->min_keycode + i / per);
            break;
        }
    std::free(reply);
    return found;
}

struct Registration {
    QPointer<QWidget> window;
    const QWidget* key = nullptr; // the window's address, also after it is gone
    int id = 0;
    xcb_keycode_t keycode = 0;
    uint16_t xmods = 0;
};

QList<Registration>& registrations()
{
    static QList<Registration> list;
    return list;
}

void ungrab(xcb_connection_t* c, const Registration& r)
{
    for (xcb_window_t root : rootWindows(c))
        for (uint16_t lock : kLockMasks)
            xcb_ungrab_key(c, r.keycode, root, r.xmods | lock);
    xcb_flush(c);
}

class HotKeyFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_KEY_PRESS)
            return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        if (key->event != key->root)
            return false; // a key for one of our windows, not a grab's
        const uint16_t state = key->state & kComboMask;
        for (const Registration& r : registrations())
            if (r.window && r.keycode == key->detail && r.xmods == state) {
                QCoreApplication::postEvent(r.window, new HotKeyEvent(r.id));
                return true;
            }
        return false;
    }
};

void installFilter()
{
    static HotKeyFilter* filter = nullptr;
    if (filter)
        return;
    filter = new HotKeyFilter; // lives for the run
    QCoreApplication::instance()->installNativeEventFilter(filter);
}

} // namespace

QEvent::Type HotKeyEvent::eventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool HotKeysSupported() { return x11::Connection() != nullptr; }

bool RegisterHotKey(QWidget* window, int id, unsigned modifiers, unsigned vk)
{
    xcb_connection_t* c = x11::Connection();
    const unsigned keysym = KeySymOfVirtualKey(vk);
    if (!c || !window || keysym == 0)
        return false;
    UnregisterHotKey(window, id);
    const xcb_keycode_t keycode = keycodeOf(c, keysym);
    if (keycode == 0)
        return false;
    Registration r;
    r.window = window;
    r.key = window;
    r.id = id;
    r.keycode = keycode;
    r.xmods = xModifiers(modifiers);
    // Every grab is checked: another client that holds the combination
    // answers BadAccess, and the grabs made so far are undone.
    bool taken = false;
    for (xcb_window_t root : rootWindows(c))
        for (uint16_t lock : kLockMasks) {
            xcb_void_cookie_t cookie = xcb_grab_key_checked(c, 1, root, r.xmods | lock, keycode,
                                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
                taken = true;
                std::free(error);
            }
        }
    if (taken) {
        ungrab(c, r);
        return false;
    }
    installFilter();
    registrations().append(r);
    // A window that goes away takes its keys with it.
    QObject::connect(window, &QObject::destroyed, [key = r.key, id] {
        QList<Registration>& list = registrations();
        for (qsizetype i = list.size() - 1; i >= 0; --i)
            if (list[i].key == key && list[i].id == id) {
                if (xcb_connection_t* conn = x11::Connection())
                    ungrab(conn, list[i]);
                list.removeAt(i);
            }
    });
    return true;
}

bool UnregisterHotKey(QWidget* window, int id)
{
    QList<Registration>& list = registrations();
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].key == window && list[i].id == id) {
            if (xcb_connection_t* c = x11::Connection())
                ungrab(c, list[i]);
            list.removeAt(i);
            return true;
        }
    return false;
}

QString HotKeyText(unsigned modifiers, unsigned vk)
{
    const QString key = keyName(vk);
    if (key.isEmpty())
        return QString();
    QString text;
    for (const Modifier& m : kModifiers)
        if (modifiers & m.bit)
            text += QString::fromLatin1(m.name) + QLatin1Char('+');
    return text + key;
}

bool ParseHotKeyText(const QString& text, unsigned& modifiers, unsigned& vk)
{
    const QStringList parts = text.split(QLatin1Char('+'));
    unsigned mods = 0;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        QString part = parts[i].trimmed();
        if (part.compare(QLatin1String("Control"), Qt::CaseInsensitive) == 0)
            part = QStringLiteral("Ctrl");
        unsigned bit = 0;
        for (const Modifier& m : kModifiers)
            if (part.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0)
                bit = m.bit;
        if (bit == 0 || (mods & bit))
            return false;
        mods |= bit;
    }
    const unsigned key = keyOfName(parts.last().trimmed());
    if (key == 0)
        return false;
    modifiers = mods;
    vk = key;
    return true;
}

unsigned KeySymOfVirtualKey(unsigned vk)
{
    if (vk >= 0x41 && vk <= 0x5A)
        return vk + 0x20; // the lower-case letter
    if (vk >= 0x30 && vk <= 0x39)
        return vk;
    if (vk >= 0x60 && vk <= 0x69)
        return 0xFFB0 + (vk - 0x60);
    if (vk >= VK_F1 && vk <= VK_F1 + 23)
        return 0xFFBE + (vk - VK_F1);
    for (const KeyName& k : kKeys)
        if (k.vk == vk)
            return k.keysym;
    return 0;
}

} // namespace hotkey
