// A system tray on the test's X display, as a desktop's panel has one: it
// owns the selection _NET_SYSTEM_TRAY_S0, announces itself to the clients,
// and docks every icon that asks (the freedesktop.org system tray protocol)
// in a strip at the bottom left of the screen, where a test clicks it
// through the X server. Xvfb has no tray of its own.
#pragma once
#include <QRect>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

class TrayHost {
public:
    static constexpr int kIconSize = 24;

    TrayHost() : m_c(xcb_connect(nullptr, nullptr)) {}
    ~TrayHost()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        xcb_disconnect(m_c);
    }
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    // Takes the tray of the display; false when the display cannot be
    // reached or another tray holds it.
    bool start()
    {
        if (xcb_connection_has_error(m_c))
            return false;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_root = screen->root;
        m_strip = QRect(0, screen->height_in_pixels - kIconSize, kIconSize * 4, kIconSize);
        m_host = xcb_generate_id(m_c);
        const uint32_t values[] = {screen->black_pixel, 1u, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_host, m_root, int16_t(m_strip.x()), int16_t(m_strip.y()),
                          uint16_t(m_strip.width()), uint16_t(m_strip.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(m_c, m_host);
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
        m_opcode = atom("_NET_SYSTEM_TRAY_OPCODE");
        xcb_set_selection_owner(m_c, m_host, selection, XCB_CURRENT_TIME);
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, selection), nullptr);
        const bool owned = owner && owner->owner == m_host;
        std::free(owner);
        if (!owned)
            return false;
        // The announcement that clients waiting for a tray watch for.
        xcb_client_message_event_t manager;
        std::memset(&manager, 0, sizeof manager);
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = m_root;
        manager.type = atom("MANAGER");
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = selection;
        manager.data.data32[2] = m_host;
        xcb_send_event(m_c, 0, m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&manager));
        xcb_flush(m_c);
        m_thread = std::thread([this] { run(); });
        return true;
    }

    // Where the icon docked first stands on the screen; empty while none
    // has docked.
    QRect firstIcon() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_icons.empty())
            return QRect();
        return QRect(m_strip.x(), m_strip.y(), kIconSize, kIconSize);
    }

private:
    xcb_atom_t atom(const char* name) const
    {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    // Serves dock requests until the host ends.
    void run()
    {
        while (!m_stop) {
            xcb_generic_event_t* e = xcb_poll_for_event(m_c);
            if (!e) {
                if (xcb_connection_has_error(m_c))
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                // Opcode 0: SYSTEM_TRAY_REQUEST_DOCK, the icon's window third.
                if (m->type == m_opcode && m->data.data32[1] == 0)
                    dock(m->data.data32[2]);
            }
            std::free(e);
        }
    }

    void dock(xcb_window_t icon)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int x = int(m_icons.size()) * kIconSize;
        m_icons.push_back(icon);
        xcb_reparent_window(m_c, icon, m_host, int16_t(x), 0);
        const uint32_t size[] = {uint32_t(kIconSize), uint32_t(kIconSize)};
        xcb_configure_window(m_c, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_map_window(m_c, icon);
        xcb_flush(m_c);
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
    xcb_window_t m_host = 0;
    xcb_atom_t m_opcode = XCB_ATOM_NONE;
    QRect m_strip;
    mutable std::mutex m_mutex;
    std::vector<xcb_window_t> m_icons;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
