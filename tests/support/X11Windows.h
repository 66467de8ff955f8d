// What a window manager sees of the program's windows, read over a
// connection of the test's own to the X server: a window's owner
// (WM_TRANSIENT_FOR), its states (_NET_WM_STATE), and the stacking order of
// the top-level windows. A window manager for the tests that need one
// (openbox) is started on the test's display and ended with the object.
#pragma once
#include <QByteArray>
#include <QByteArrayList>
#include <QGuiApplication>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <QWindow>
#include <QtGlobal>
#include <QTest>

#include <cstdlib>
#include <xcb/xcb.h>
#include "support/Wait.h"

class X11Windows {
public:
    X11Windows() : m_c(xcb_connect(nullptr, nullptr)) {}
    ~X11Windows()
    {
        if (m_wm.state() != QProcess::NotRunning) {
            m_wm.terminate();
            if (!m_wm.waitForFinished(5000))
                m_wm.kill();
        }
        xcb_disconnect(m_c);
    }
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    static bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }
    // Runs xdotool (the X server's own pointer and keys); true when it did.
    static bool xdotool(const QStringList& arguments)
    {
        return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
    }
    // Runs xdotool and gives what it printed (window ids, a position).
    static QString xdotoolOutput(const QStringList& arguments)
    {
        QProcess p;
        p.start(QStringLiteral("xdotool"), arguments);
        p.waitForFinished(5000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    bool connected() const { return !xcb_connection_has_error(m_c); }

    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root; }

    xcb_atom_t atom(const char* name) const
    {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        std::free(r);
        return a;
    }
    QByteArray atomName(xcb_atom_t a) const
    {
        xcb_get_atom_name_reply_t* r = xcb_get_atom_name_reply(m_c, xcb_get_atom_name(m_c, a), nullptr);
        QByteArray name;
        if (r)
            name = QByteArray(xcb_get_atom_name_name(r), xcb_get_atom_name_name_length(r));
        std::free(r);
        return name;
    }

    // The 32-bit values of a property (window or atom lists).
    QList<quint32> property(xcb_window_t w, const char* name) const
    {
        QList<quint32> out;
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        if (r && r->format == 32) {
            const auto* v = static_cast<const quint32*>(xcb_get_property_value(r));
            for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
                out.append(v[i]);
        }
        std::free(r);
        return out;
    }

    // The native window the widget shows in now (a dialog's window can be
    // made anew after its widget took an id).
    static xcb_window_t id(const QWidget& w)
    {
        return xcb_window_t(w.windowHandle() ? w.windowHandle()->winId() : w.winId());
    }

    // The window that owns this one, as the window manager reads it (0: none).
    xcb_window_t transientFor(const QWidget& w) const
    {
        const QList<quint32> v = property(id(w), "WM_TRANSIENT_FOR");
        return v.isEmpty() ? 0 : v.first();
    }
    QByteArrayList states(const QWidget& w) const
    {
        QByteArrayList out;
        for (quint32 a : property(id(w), "_NET_WM_STATE"))
            out.append(atomName(a));
        return out;
    }

    // The child of the root that holds the window (its frame under a window
    // manager, the window itself without one).
    xcb_window_t topOf(xcb_window_t w) const
    {
        for (;;) {
            xcb_query_tree_reply_t* r = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, w), nullptr);
            if (!r)
                return 0;
            const xcb_window_t parent = r->parent, rootWindow = r->root;
            std::free(r);
            if (parent == rootWindow || parent == 0)
                return w;
            w = parent;
        }
    }
    // The window's place on the screen and its size (its own, without a
    // frame; for a frame, pass topOf(window)); empty when it cannot be asked.
    QRect screenGeometry(xcb_window_t w) const
    {
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr);
        xcb_translate_coordinates_reply_t* t =
            xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, w, root(), 0, 0), nullptr);
        QRect out;
        if (g && t)
            out = QRect(t->dst_x, t->dst_y, g->width, g->height);
        std::free(g);
        std::free(t);
        return out;
    }
    // Mapped, and so are the windows that hold it (a frame the window
    // manager made): on the screen, not only asked to be.
    bool viewable(xcb_window_t w) const
    {
        xcb_get_window_attributes_reply_t* r =
            xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
        const bool out = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(r);
        return out;
    }
    // Taken in by the window manager and shown: in a frame of its own, viewable,
    // and in the normal state (WM_STATE 1). A window the program has only
    // asked to map still stands, unmapped, where it was last put.
    bool managed(xcb_window_t w) const
    {
        return topOf(w) != w && viewable(w) && property(w, "WM_STATE").value(0) == 1;
    }

    // Whether `upper` is stacked above `lower` (both shown).
    bool stackedAbove(const QWidget& upper, const QWidget& lower) const
    {
        const xcb_window_t u = topOf(id(upper)), l = topOf(id(lower));
        xcb_query_tree_reply_t* r = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, root()), nullptr);
        if (!r)
            return false;
        // Children come bottom first.
        const xcb_window_t* children = xcb_query_tree_children(r);
        int iu = -1, il = -1;
        for (int i = 0; i < xcb_query_tree_children_length(r); ++i) {
            if (children[i] == u)
                iu = i;
            if (children[i] == l)
                il = i;
        }
        std::free(r);
        return iu >= 0 && il >= 0 && iu > il;
    }

    // Leaves the clipboard without owner, as a program that took it drops it.
    void clearClipboard() const
    {
        xcb_set_selection_owner(m_c, XCB_NONE, atom("CLIPBOARD"), XCB_CURRENT_TIME);
        xcb_flush(m_c);
    }
    // The text another program holds on the clipboard, asked for as any X
    // client asks (at the current time, into a window of this connection);
    // empty when none answers within the time. The test's own QClipboard
    // asks with the time of the last event it saw, which an owner that took
    // the clipboard later may refuse.
    QString clipboardText(int timeoutMs = 5000) const
    {
        const xcb_window_t w = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t into = atom("CORVANE_TEST_CLIPBOARD"), utf8 = atom("UTF8_STRING");
        xcb_convert_selection(m_c, w, atom("CLIPBOARD"), utf8, into, XCB_CURRENT_TIME);
        xcb_flush(m_c);
        QString text;
        bool answered = false;
        (void)WaitFor(
            [&] {
                while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
                    if ((e->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
                        const auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
                        if (n->requestor == w) {
                            answered = true;
                            if (n->property == into) {
                                xcb_get_property_reply_t* r = xcb_get_property_reply(
                                    m_c, xcb_get_property(m_c, 1, w, into, utf8, 0, 1 << 20), nullptr);
                                if (r)
                                    text = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r)),
                                                             xcb_get_property_value_length(r));
                                std::free(r);
                            }
                        }
                    }
                    std::free(e);
                }
                return answered;
            },
            timeoutMs);
        xcb_destroy_window(m_c, w);
        xcb_flush(m_c);
        return text;
    }

    // Whether the client of the top-level window `w` answered a ping
    // (_NET_WM_PING, as a window manager sends it) within the time. A
    // client answers in turn with the events it got before, so once it has,
    // it has taken in everything the X server told it until the ping: the
    // window manager's changes to its window among them.
    bool answersPing(xcb_window_t w, int timeoutMs = 15000)
    {
        static quint32 serial = 0;
        const quint32 token = ++serial;
        const xcb_atom_t protocols = atom("WM_PROTOCOLS"), ping = atom("_NET_WM_PING");
        // The answer goes to the root window, to those who listen to its
        // structure.
        const uint32_t listen[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_change_window_attributes(m_c, root(), XCB_CW_EVENT_MASK, listen);
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = w;
        event.type = protocols;
        event.data.data32[0] = ping;
        event.data.data32[1] = token;
        event.data.data32[2] = w;
        xcb_send_event(m_c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(m_c);
        bool answered = false;
        (void)WaitFor(
            [&] {
                while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
                    if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                        const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                        answered = answered
                            || (m->type == protocols && m->data.data32[0] == ping && m->data.data32[1] == token
                                && m->data.data32[2] == w);
                    }
                    std::free(e);
                }
                return answered;
            },
            timeoutMs);
        const uint32_t none[] = {XCB_EVENT_MASK_NO_EVENT};
        xcb_change_window_attributes(m_c, root(), XCB_CW_EVENT_MASK, none);
        xcb_flush(m_c);
        return answered;
    }

    // Starts openbox on this display; true once it manages windows.
    bool startWindowManager()
    {
        m_wm.setProgram(QStringLiteral("openbox"));
        m_wm.setArguments({QStringLiteral("--sm-disable")});
        m_wm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_wm.start();
        if (!m_wm.waitForStarted(10000))
            return false;
        // Ready once it has framed a window of its own (it announces itself
        // before it has read its settings).
        const xcb_window_t probe = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, probe, root(), 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(m_c, probe);
        xcb_flush(m_c);
        const bool framed = WaitFor([&] { return topOf(probe) != probe; }, 60000);
        xcb_destroy_window(m_c, probe);
        xcb_flush(m_c);
        return framed;
    }
private:
    xcb_connection_t* m_c;
    QProcess m_wm;
};
