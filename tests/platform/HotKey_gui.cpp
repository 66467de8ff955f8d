// Global hot keys on a real X server: keys pressed through the XTEST
// extension (xdotool) reach the window that registered them, whichever
// window has the focus.
#include "platform/hotkey.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace hotkey;

namespace {

// Records the hot keys a window receives.
class Receiver : public QWidget {
public:
    QList<int> ids;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == HotKeyEvent::eventType()) {
            ids.append(static_cast<HotKeyEvent*>(e)->id);
            return true;
        }
        return QWidget::event(e);
    }
};

bool press(const char* keys)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(keys)}) == 0;
}

class HotKeyX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HotKeysSupported())
            GTEST_SKIP() << "needs the xcb platform";
        if (QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}) != 0)
            GTEST_SKIP() << "needs xdotool";
        // A window of the program with the focus: the grab wins over it.
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    }
    Receiver window;
    QWidget other;
};

} // namespace

TEST_F(HotKeyX11, ThePressedKeyReachesItsWindowUntilLetGo)
{
    ASSERT_TRUE(RegisterHotKey(&window, 1, MOD_CONTROL, VK_F12));
    // F11 with Ctrl, registered as well, marks the end of each round: keys
    // arrive in order, so once it is seen every earlier key was handled.
    ASSERT_TRUE(RegisterHotKey(&window, 7, MOD_CONTROL, VK_F12 - 1));
    ASSERT_TRUE(press("ctrl+F12"));
    ASSERT_TRUE(press("F12"));  // without Ctrl: not the hot key
    ASSERT_TRUE(press("ctrl+F11"));
    ASSERT_TRUE(WaitFor([&] { return window.ids.contains(7); }, 10000));
    EXPECT_EQ(window.ids, (QList<int>{1, 7}));

    window.ids.clear();
    EXPECT_TRUE(UnregisterHotKey(&window, 1));
    EXPECT_FALSE(UnregisterHotKey(&window, 1));
    ASSERT_TRUE(press("ctrl+F12"));
    ASSERT_TRUE(press("ctrl+F11"));
    ASSERT_TRUE(WaitFor([&] { return window.ids.contains(7); }, 10000));
    EXPECT_EQ(window.ids, (QList<int>{7}));
    UnregisterHotKey(&window, 7);
}

TEST_F(HotKeyX11, NumLockDoesNotHideTheKey)
{
    ASSERT_TRUE(RegisterHotKey(&window, 3, MOD_CONTROL | MOD_SHIFT, 'K'));
    ASSERT_TRUE(press("Num_Lock"));
    ASSERT_TRUE(press("ctrl+shift+k"));
    ASSERT_TRUE(press("Num_Lock"));
    ASSERT_TRUE(WaitFor([&] { return window.ids.contains(3); }, 10000));
    UnregisterHotKey(&window, 3);
}

namespace {

// Another client of the X server.
class OtherClient {
public:
    OtherClient() : c(xcb_connect(nullptr, nullptr)) {}
    ~OtherClient() { xcb_disconnect(c); }
    // Grabs the key (Ctrl held) on the root window; false when someone else
    // holds it.
    bool grabWithCtrl(unsigned vk)
    {
        const xcb_setup_t* setup = xcb_get_setup(c);
        const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(setup->max_keycode - setup->min_keycode + 1)),
            nullptr);
        if (!map)
            return false;
        xcb_keycode_t code = 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(map) && !code; ++i)
            if (syms[i] == KeySymOfVirtualKey(vk))
                code = xcb_keycode_t(setup->min_keycode + i / map->keysyms_per_keycode);
        free(map);
        if (!code)
            return false;
        xcb_generic_error_t* error = xcb_request_check(
            c, xcb_grab_key_checked(c, 1, root, XCB_MOD_MASK_CONTROL, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        free(error);
        return error == nullptr;
    }
    xcb_connection_t* c;
};

} // namespace

TEST_F(HotKeyX11, AKeyAnotherProgramHoldsIsRefused)
{
    const unsigned f10 = VK_F1 + 9;
    {
        OtherClient other;
        ASSERT_FALSE(xcb_connection_has_error(other.c));
        ASSERT_TRUE(other.grabWithCtrl(f10));
        EXPECT_FALSE(RegisterHotKey(&window, 2, MOD_CONTROL, f10));
    }
    // Once the other program is gone the key can be had: the server lets
    // the grab go when it has seen that client's connection close.
    EXPECT_TRUE(WaitFor([&] { return RegisterHotKey(&window, 2, MOD_CONTROL, f10); }, 10000));
    UnregisterHotKey(&window, 2);
}

TEST_F(HotKeyX11, AKeyLetGoOrOfAWindowThatWentIsFreeForOthers)
{
    const unsigned f9 = VK_F1 + 8;
    ASSERT_TRUE(RegisterHotKey(&window, 4, MOD_CONTROL, f9));
    EXPECT_FALSE(OtherClient().grabWithCtrl(f9));
    ASSERT_TRUE(UnregisterHotKey(&window, 4));
    EXPECT_TRUE(OtherClient().grabWithCtrl(f9));

    {
        Receiver gone;
        ASSERT_TRUE(RegisterHotKey(&gone, 4, MOD_CONTROL, f9));
        EXPECT_FALSE(OtherClient().grabWithCtrl(f9));
    }
    EXPECT_TRUE(OtherClient().grabWithCtrl(f9));
}
