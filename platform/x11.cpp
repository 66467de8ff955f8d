#include "platform/x11.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace x11 {
namespace {

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

// The ICCCM WM_HINTS: nine 32-bit fields, the state in the third when the
// flags (the first) hold StateHint.
constexpr int kHintsFields = 9;
constexpr uint32_t kStateHint = 1u << 1;
constexpr uint32_t kNormalState = 1;
constexpr uint32_t kIconicState = 3;

void setNormalInitialState(xcb_connection_t* c, xcb_window_t w)
{
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kHintsFields), nullptr);
    if (r && r->format == 32) {
        uint32_t hints[kHintsFields] = {};
        const int bytes = qMin(xcb_get_property_value_length(r), int(sizeof hints));
        std::memcpy(hints, xcb_get_property_value(r), size_t(bytes));
        if ((hints[0] & kStateHint) && hints[2] != kNormalState) {
            hints[2] = kNormalState;
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, kHintsFields,
                                hints);
        }
    }
    std::free(r);
}

void dropHiddenState(xcb_connection_t* c, xcb_window_t w)
{
    const xcb_atom_t netWmState = internAtom(c, "_NET_WM_STATE");
    const xcb_atom_t hidden = internAtom(c, "_NET_WM_STATE_HIDDEN");
    if (netWmState == XCB_ATOM_NONE || hidden == XCB_ATOM_NONE)
        return;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, netWmState, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (r && r->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
        const int count = xcb_get_property_value_length(r) / 4;
        QList<xcb_atom_t> kept;
        for (int i = 0; i < count; ++i)
            if (atoms[i] != hidden)
                kept.append(atoms[i]);
        if (kept.size() != count)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netWmState, XCB_ATOM_ATOM, 32, uint32_t(kept.size()),
                                kept.constData());
    }
    std::free(r);
}

// A request to the window manager about a window it manages: a client
// message to the root window, as the window manager conventions have it.
void askWindowManager(xcb_connection_t* c, xcb_window_t w, xcb_atom_t type, const std::array<uint32_t, 5>& data)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen || type == XCB_ATOM_NONE)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = w;
    event.type = type;
    std::copy(data.cbegin(), data.cend(), event.data.data32);
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// The source of a request, for the window manager: a pager, which speaks
// for the user and is obeyed without the checks an application meets.
constexpr uint32_t kSourcePager = 2;
constexpr uint32_t kStateRemove = 0;
constexpr uint32_t kStateAdd = 1;

} // namespace

xcb_connection_t* Connection()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

std::optional<QRect> FrameGeometry(const QWidget& window)
{
    xcb_connection_t* c = Connection();
    if (!c || !window.isWindow() || !window.windowHandle() || !window.windowHandle()->handle())
        return std::nullopt;
    // Up from the window to the child of the root that holds it.
    auto w = xcb_window_t(window.windowHandle()->winId());
    xcb_window_t root = 0;
    for (;;) {
        xcb_query_tree_reply_t* r = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!r)
            return std::nullopt;
        const xcb_window_t parent = r->parent;
        root = r->root;
        std::free(r);
        if (parent == root || parent == 0)
            break;
        w = parent;
    }
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
    std::optional<QRect> out;
    if (g && t)
        out = QRect(t->dst_x, t->dst_y, g->width, g->height);
    std::free(g);
    std::free(t);
    return out;
}

void ForgetIconic(QWidget& window)
{
    xcb_connection_t* c = Connection();
    // A window that was never made has nothing left over.
    if (!c || !window.isWindow() || window.isVisible() || !window.windowHandle() || !window.windowHandle()->handle())
        return;
    const auto w = xcb_window_t(window.windowHandle()->winId());
    setNormalInitialState(c, w);
    dropHiddenState(c, w);
    xcb_flush(c);
}

bool IsIconic(const QWidget& window)
{
    xcb_connection_t* c = Connection();
    if (!c || !window.isWindow() || !window.windowHandle() || !window.windowHandle()->handle())
        return false;
    const auto w = xcb_window_t(window.windowHandle()->winId());
    const xcb_atom_t wmState = internAtom(c, "WM_STATE");
    if (wmState == XCB_ATOM_NONE)
        return false;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, wmState, wmState, 0, 1), nullptr);
    bool iconic = false;
    if (r && r->format == 32 && xcb_get_property_value_length(r) >= 4)
        iconic = *static_cast<const uint32_t*>(xcb_get_property_value(r)) == kIconicState;
    std::free(r);
    return iconic;
}

void AskShownNormal(QWidget& window, bool maximised, bool activate)
{
    xcb_connection_t* c = Connection();
    if (!c || !window.isWindow() || !window.windowHandle() || !window.windowHandle()->handle())
        return;
    const auto w = xcb_window_t(window.windowHandle()->winId());
    const xcb_atom_t netWmState = internAtom(c, "_NET_WM_STATE");
    // A window manager that still holds the window as an icon keeps it one
    // through a map; what it was told of the window's state before it
    // managed the window it no longer reads. It is asked, after the map (the
    // requests reach it in order), to take the window out of the icon and,
    // when it has to be, to maximise it again.
    askWindowManager(c, w, netWmState, {kStateRemove, internAtom(c, "_NET_WM_STATE_HIDDEN"), 0, kSourcePager, 0});
    if (maximised)
        askWindowManager(c, w, netWmState,
                         {kStateAdd, internAtom(c, "_NET_WM_STATE_MAXIMIZED_VERT"),
                          internAtom(c, "_NET_WM_STATE_MAXIMIZED_HORZ"), kSourcePager, 0});
    // Activating a window takes it out of an icon; only a window that is to
    // have the keyboard may be activated.
    if (activate)
        askWindowManager(c, w, internAtom(c, "_NET_ACTIVE_WINDOW"), {kSourcePager, XCB_CURRENT_TIME, 0, 0, 0});
    xcb_flush(c);
}

} // namespace x11
