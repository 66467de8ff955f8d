// The message hook without a window in front: the accelerator table, the
// routing of key messages as a table of cases, the hook procedure's own
// steps, and the platform hook (records of events, swallowing, the chain,
// one call per event however far the toolkit hands it on).
#include "input/mAccKey.h"
#include "input/mGetMessage.h"
#include "mainstate/MainGlobals.h"
#include "platform/hook.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <new>

using namespace hook;

namespace {

TEST(BrowserAccelerators, EighteenEntriesInTableOrder)
{
    struct Row {
        unsigned char flags;
        int key;
        int cmd;
    };
    const Row want[] = {{0x0B, 'B', 1},    {0x0B, 'O', 4},    {0x0B, 'S', 5},     {0x0B, 'W', 6},
                        {0x0B, 'P', 87},   {0x03, 0x7B, 31},  {0x03, 0x7A, 32},   {0x0B, 'E', 56},
                        {0x0B, 'G', 46},   {0x0B, 'H', 58},   {0x03, 0x71, 211},  {0x03, 0x72, 212},
                        {0x03, 0x70, 402}, {0x03, 0x73, 6},   {0x0B, 'D', 34},    {0, 0, 0},
                        {0x0B, 0xBB, 5002}, {0x0B, 0xBD, 5001}};
    const HACCEL table = CreateBrowserAccelerators();
    ASSERT_NE(table, 0u);
    const QList<ACCEL> entries = AcceleratorEntries(table);
    ASSERT_EQ(entries.size(), 18);
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(entries[i].fVirt, want[i].flags) << "entry " << i + 1;
        EXPECT_EQ(entries[i].key, want[i].key) << "entry " << i + 1;
        EXPECT_EQ(entries[i].cmd, want[i].cmd) << "entry " << i + 1;
    }
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    EXPECT_TRUE(AcceleratorEntries(table).isEmpty());
}

// Keys as the toolkit reports them, through the virtual-key codes, against
// the table: the modifiers must match exactly.
TEST(BrowserAccelerators, KeysFindTheirCommands)
{
    struct Case {
        int qtKey;
        Qt::KeyboardModifiers mods;
        int cmd;
        const char* why;
    };
    const Case cases[] = {
        {Qt::Key_B, Qt::ControlModifier, 1, "Ctrl+B new page"},
        {Qt::Key_W, Qt::ControlModifier, 6, "Ctrl+W closes"},
        {Qt::Key_F4, Qt::NoModifier, 6, "F4 closes too"},
        {Qt::Key_F4, Qt::AltModifier, 0, "Alt+F4 is not F4"},
        {Qt::Key_B, Qt::NoModifier, 0, "B alone types"},
        {Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier, 0, "Ctrl+Shift+B is no entry"},
        {Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier, 0, "Ctrl+Shift+E is not Ctrl+E"},
        {Qt::Key_F11, Qt::NoModifier, 32, "F11 full screen"},
        {Qt::Key_F11, Qt::ControlModifier, 0, "Ctrl+F11 is no entry"},
        {Qt::Key_F12, Qt::NoModifier, 31, "F12 hides"},
        {Qt::Key_F2, Qt::NoModifier, 211, "F2 previous tab"},
        {Qt::Key_F2, Qt::ControlModifier, 0, "Ctrl+F2 is the window's, not the table's"},
        {Qt::Key_F3, Qt::NoModifier, 212, "F3 next tab"},
        {Qt::Key_F1, Qt::NoModifier, 402, "F1 help"},
        {Qt::Key_Equal, Qt::ControlModifier, 5002, "Ctrl+= enlarges"},
        {Qt::Key_Minus, Qt::ControlModifier, 5001, "Ctrl+- reduces"},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 0, "keypad plus is not in the table"},
        {Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, 0, "keypad minus is not in the table"},
        {Qt::Key_D, Qt::ControlModifier, 34, "Ctrl+D favourites"},
        {Qt::Key_F5, Qt::NoModifier, 0, "F5 is the page's"},
    };
    const QList<ACCEL> entries(BrowserAcceleratorEntries().begin(), BrowserAcceleratorEntries().end());
    for (const Case& c : cases) {
        const int vk = VirtualKeyOfQtKey(c.qtKey, c.mods);
        EXPECT_EQ(AcceleratorCommand(entries, vk, c.mods & Qt::ControlModifier, c.mods & Qt::ShiftModifier,
                                     c.mods & Qt::AltModifier),
                  c.cmd)
            << c.why;
    }
    // The empty entry never matches, not even a key code of 0.
    EXPECT_EQ(AcceleratorCommand(entries, 0, false, false, false), 0);
}

// ---- The routing of one key message ------------------------------------------

enum class Caret { None, Address, Search, Other };
enum class Dest { Untouched, Accelerator, MainWindow, BackToBox, Page, Window };

struct RouteCase {
    const char* why;
    UINT message;
    int qtKey;
    Qt::KeyboardModifiers mods;
    int focusState;
    Caret caret;
    KeyWindow window;
    int pageCount;
    bool mainTakes;  // the main window's keyboard handler uses the key up
    bool pageTakes;  // the page's accelerator handling consumes it
    Dest dest;
    bool handled;
};

struct Recorder {
    QWidget address, search, other;
    int accelerator = 0;
    int dropDown = 0;
    int dropUp = 0;
    int page = 0;
    int enabled = 0;
};

Dest routeOne(const RouteCase& c, Recorder& r, bool* handledOut)
{
    const QList<ACCEL> entries(BrowserAcceleratorEntries().begin(), BrowserAcceleratorEntries().end());
    MSG msg;
    msg.message = c.message;
    msg.wParam = quintptr(VirtualKeyOfQtKey(c.qtKey, c.mods));
    KeyRouteEnv env;
    env.keyWindow = c.window;
    env.keyDown = [&](int vk) {
        return (vk == VK_CONTROL && (c.mods & Qt::ControlModifier)) || (vk == VK_SHIFT && (c.mods & Qt::ShiftModifier))
            || (vk == VK_MENU && (c.mods & Qt::AltModifier));
    };
    env.enableMainWindow = [&] { ++r.enabled; };
    env.translateAccelerator = [&](const MSG* m) {
        if (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN)
            return 0;
        r.accelerator = AcceleratorCommand(entries, int(m->wParam), c.mods & Qt::ControlModifier,
                                           c.mods & Qt::ShiftModifier, c.mods & Qt::AltModifier);
        return r.accelerator != 0 ? 1 : 0;
    };
    env.caretWindow = [&]() -> QWidget* {
        switch (c.caret) {
        case Caret::Address: return &r.address;
        case Caret::Search: return &r.search;
        case Caret::Other: return &r.other;
        default: return nullptr;
        }
    };
    env.addressEdit = &r.address;
    env.searchEdit = &r.search;
    env.dropMenuKeyDown = [&](int, qint64) { ++r.dropDown; return c.mainTakes ? 1 : 0; };
    env.dropMenuKeyUp = [&](int, qint64) { ++r.dropUp; return c.mainTakes ? 1 : 0; };
    env.focusState = c.focusState;
    env.pageCount = c.pageCount;
    env.pageTranslateAccelerator = [&](MSG*) { ++r.page; return c.pageTakes; };
    *handledOut = RouteKeyMessage(&msg, env);
    if (r.page > 0)
        return Dest::Page;
    if (r.accelerator != 0)
        return Dest::Accelerator;
    if (r.dropDown + r.dropUp == 0)
        return Dest::Untouched;
    if (c.mainTakes)
        return *handledOut ? Dest::MainWindow : Dest::BackToBox;
    return Dest::Window;
}

using W = KeyWindow;

TEST(KeyRouting, TableOfCases)
{
    const auto C = Qt::ControlModifier;
    const auto N = Qt::NoModifier;
    const RouteCase cases[] = {
        // The table first, wherever the focus is.
        {"Ctrl+W in a page", WM_KEYDOWN, Qt::Key_W, C, 101, Caret::None, W::Main, 2, false, false, Dest::Accelerator, true},
        {"Ctrl+W in the address box closes the page too", WM_KEYDOWN, Qt::Key_W, C, 1, Caret::Address, W::Main, 2, false,
         false, Dest::Accelerator, true},
        {"F11 with no page open", WM_KEYDOWN, Qt::Key_F11, N, 0, Caret::None, W::Main, 0, false, false, Dest::Accelerator,
         true},
        {"keypad plus is no accelerator: to the page", WM_KEYDOWN, Qt::Key_Plus, C | Qt::KeypadModifier, 101,
         Caret::None, W::Main, 1, false, true, Dest::Page, true},
        // Not in front: untouched, whatever the key.
        {"Ctrl+W while a dialog is in front", WM_KEYDOWN, Qt::Key_W, C, 101, Caret::None, W::Other, 2, true, true,
         Dest::Untouched, false},
        // The main window's handler.
        {"a key the window takes in a page", WM_KEYDOWN, Qt::Key_Tab, C, 101, Caret::None, W::Main, 2, true, true,
         Dest::MainWindow, true},
        {"a key the window takes in the address box is given back", WM_KEYDOWN, Qt::Key_Tab, N, 1, Caret::Address,
         W::Main, 2, true, true, Dest::BackToBox, false},
        {"... and in the search box", WM_KEYDOWN, Qt::Key_Tab, N, 2, Caret::Search, W::Main, 2, true, true,
         Dest::BackToBox, false},
        {"a key the window takes in another edit field is used up", WM_KEYDOWN, Qt::Key_F6, N, 0, Caret::Other, W::Main,
         2, true, true, Dest::MainWindow, true},
        {"key-up goes to the window's key-up handler", WM_KEYUP, Qt::Key_Alt, N, 101, Caret::None, W::Main, 2, true, true,
         Dest::MainWindow, true},
        // The page.
        {"a page key with the focus in the page", WM_KEYDOWN, Qt::Key_F5, N, 101, Caret::None, W::Main, 2, false, true,
         Dest::Page, true},
        {"a page key it does not take goes to its window", WM_KEYDOWN, Qt::Key_A, N, 101, Caret::None, W::Main, 2, false,
         false, Dest::Page, false},
        {"page focus with a caret in a field of the page", WM_KEYDOWN, Qt::Key_A, N, 101, Caret::Other, W::Main, 2, false,
         false, Dest::Page, false},
        {"no caret anywhere and the focus elsewhere", WM_KEYDOWN, Qt::Key_A, N, 0, Caret::None, W::Main, 2, false, false,
         Dest::Page, false},
        {"typing in the address box never reaches the page", WM_KEYDOWN, Qt::Key_A, N, 1, Caret::Address, W::Main, 2,
         false, true, Dest::Window, false},
        {"nor from the search box", WM_KEYDOWN, Qt::Key_A, N, 2, Caret::Search, W::Main, 2, false, true, Dest::Window,
         false},
        {"stale page focus with the caret in the address box", WM_KEYDOWN, Qt::Key_A, N, 101, Caret::Address, W::Main, 2,
         false, true, Dest::Window, false},
        {"a caret in another field without page focus", WM_KEYDOWN, Qt::Key_A, N, 0, Caret::Other, W::Main, 2, false,
         true, Dest::Window, false},
        {"no page open", WM_KEYDOWN, Qt::Key_A, N, 101, Caret::None, W::Main, 0, false, true, Dest::Window, false},
    };
    for (const RouteCase& c : cases) {
        Recorder r;
        bool handled = false;
        const Dest d = routeOne(c, r, &handled);
        EXPECT_EQ(int(d), int(c.dest)) << c.why;
        EXPECT_EQ(handled, c.handled) << c.why;
        EXPECT_EQ(r.enabled, 0) << c.why;
    }
}

// Ctrl+Shift+E: the E key-up enables the main window whatever is in front,
// and goes on through the routing.
TEST(KeyRouting, CtrlShiftEEnablesTheMainWindow)
{
    using W = KeyWindow;
    const auto CS = Qt::ControlModifier | Qt::ShiftModifier;
    const RouteCase cases[] = {
        {"E up with Ctrl+Shift, dialog in front", WM_KEYUP, Qt::Key_E, CS, 101, Caret::None, W::Other, 1, false, false,
         Dest::Untouched, false},
        {"E up with Ctrl+Shift, window in front: routed on", WM_KEYUP, Qt::Key_E, CS, 101, Caret::None, W::Main, 1, false,
         false, Dest::Page, false},
    };
    for (const RouteCase& c : cases) {
        Recorder r;
        bool handled = false;
        EXPECT_EQ(int(routeOne(c, r, &handled)), int(c.dest)) << c.why;
        EXPECT_EQ(r.enabled, 1) << c.why;
    }
    const RouteCase notIt[] = {
        {"E down", WM_KEYDOWN, Qt::Key_E, CS, 101, Caret::None, W::Other, 1, false, false, Dest::Untouched, false},
        {"E up with Ctrl alone", WM_KEYUP, Qt::Key_E, Qt::ControlModifier, 101, Caret::None, W::Other, 1, false, false,
         Dest::Untouched, false},
        {"another key up", WM_KEYUP, Qt::Key_R, CS, 101, Caret::None, W::Other, 1, false, false, Dest::Untouched, false},
    };
    for (const RouteCase& c : notIt) {
        Recorder r;
        bool handled = false;
        routeOne(c, r, &handled);
        EXPECT_EQ(r.enabled, 0) << c.why;
    }
}

// A tool window of the main window in front: its keys go to it first and
// pass the routing untouched; a key press that none of its widgets used goes
// to the accelerator table only (neither the main window's keyboard handler
// nor the page sees a tool window's keys).
TEST(KeyRouting, ToolWindowsPassTheKeysTheyLeaveToTheAcceleratorTable)
{
    const auto C = Qt::ControlModifier;
    const auto N = Qt::NoModifier;
    const RouteCase firstSight[] = {
        {"Ctrl+O in the page manager goes to the window first", WM_KEYDOWN, Qt::Key_O, C, 101, Caret::None, W::Tool, 2,
         true, true, Dest::Untouched, false},
        {"Tab in a tool window", WM_KEYDOWN, Qt::Key_Tab, N, 101, Caret::None, W::Tool, 2, true, true, Dest::Untouched,
         false},
    };
    for (const RouteCase& c : firstSight) {
        Recorder r;
        bool handled = false;
        EXPECT_EQ(int(routeOne(c, r, &handled)), int(c.dest)) << c.why;
        EXPECT_FALSE(handled) << c.why;
    }

    struct Unclaimed {
        const char* why;
        UINT message;
        int qtKey;
        Qt::KeyboardModifiers mods;
        KeyWindow window;
        int command; // the accelerator's command sent, 0 for none
    };
    const Unclaimed cases[] = {
        {"Ctrl+O left by the page manager's list opens the file", WM_KEYDOWN, Qt::Key_O, C, W::Tool, 4},
        {"F4 left by a tool window's edit field", WM_KEYDOWN, Qt::Key_F4, N, W::Tool, 6},
        {"Ctrl+G: the collection board", WM_KEYDOWN, Qt::Key_G, C, W::Tool, 46},
        {"a key that is no accelerator (Ctrl+Tab)", WM_KEYDOWN, Qt::Key_Tab, C, W::Tool, 0},
        {"Ctrl+F2 is the main window's handler's, not the table's", WM_KEYDOWN, Qt::Key_F2, C, W::Tool, 0},
        {"key-ups", WM_KEYUP, Qt::Key_O, C, W::Tool, 0},
        {"the main window had its keys at first sight", WM_KEYDOWN, Qt::Key_O, C, W::Main, 0},
        {"a dialog of the main window keeps every key", WM_KEYDOWN, Qt::Key_O, C, W::Other, 0},
    };
    const QList<ACCEL> entries(BrowserAcceleratorEntries().begin(), BrowserAcceleratorEntries().end());
    for (const Unclaimed& c : cases) {
        MSG msg;
        msg.message = c.message;
        msg.wParam = quintptr(VirtualKeyOfQtKey(c.qtKey, c.mods));
        KeyRouteEnv env;
        env.keyWindow = c.window;
        int sent = 0;
        env.translateAccelerator = [&](const MSG* m) {
            if (m->message == WM_KEYDOWN || m->message == WM_SYSKEYDOWN)
                sent = AcceleratorCommand(entries, int(m->wParam), c.mods & Qt::ControlModifier,
                                          c.mods & Qt::ShiftModifier, c.mods & Qt::AltModifier);
            return sent;
        };
        int other = 0;
        env.dropMenuKeyDown = [&](int, qint64) { return ++other; };
        env.dropMenuKeyUp = [&](int, qint64) { return ++other; };
        env.pageCount = 2;
        env.focusState = 101;
        env.pageTranslateAccelerator = [&](MSG*) { return ++other > 0; };
        EXPECT_EQ(RouteUnclaimedKey(&msg, env), c.command != 0) << c.why;
        EXPECT_EQ(sent, c.command) << c.why;
        EXPECT_EQ(other, 0) << c.why;
    }
}

// Which window in front counts as a tool window of the main window.
TEST(KeyRouting, KindOfTheWindowInFront)
{
    struct Case {
        const char* why;
        KeyWindowFacts facts;
        KeyWindow want;
    };
    // isMain, ownedByMain, toolKind, modalOpen, mainEnabled
    const Case cases[] = {
        {"the main window", {true, false, true, false, true}, KeyWindow::Main},
        {"a tool window it owns (page manager, collection board)", {false, true, true, false, true}, KeyWindow::Tool},
        {"a dialog it owns (options, find, the close question)", {false, true, false, false, true}, KeyWindow::Other},
        {"its tool window while a modal dialog is open", {false, true, true, true, true}, KeyWindow::Other},
        {"its tool window while the main window is disabled", {false, true, true, false, false}, KeyWindow::Other},
        {"a window it does not own (a download's progress)", {false, false, true, false, true}, KeyWindow::Other},
        {"the page manager before the main window exists", {false, false, true, false, false}, KeyWindow::Other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(KeyWindowOf(c.facts)), int(c.want)) << c.why;
}

// ---- The hook procedure --------------------------------------------------------

TEST(MessageHookProc, PeekedAndOtherMessagesPass)
{
    resetMainGlobals();
    msgHookState() = MsgHookState{};
    struct Case {
        int code;
        quintptr remove;
        UINT message;
        const char* why;
    };
    const Case cases[] = {
        {HC_ACTION, PM_NOREMOVE, WM_KEYDOWN, "a key only peeked at"},
        {1, PM_REMOVE, WM_KEYDOWN, "another hook code"},
        {HC_ACTION, PM_REMOVE, WM_RBUTTONDOWN, "a right press, no gestures yet"},
        {HC_ACTION, PM_REMOVE, WM_RBUTTONDBLCLK, "a right double click"},
        {HC_ACTION, PM_REMOVE, WM_MOUSEWHEEL, "the wheel"},
        {HC_ACTION, PM_REMOVE, 0x0113, "a timer message"},
    };
    for (const Case& c : cases) {
        MSG msg;
        msg.message = c.message;
        msg.wParam = 'W';
        GetMessageHookProc(c.code, c.remove, &msg);
        EXPECT_EQ(msg.message, c.message) << c.why;
        EXPECT_FALSE(msgHookState().gMsgHandled) << c.why;
    }
}

// ---- The platform hook ---------------------------------------------------------

// Records of toolkit events.
TEST(PlatformHook, EventRecords)
{
    QWidget w;
    struct Case {
        QEvent* event;
        UINT message;
        quintptr wParam;
        const char* why;
    };
    QKeyEvent ctrlPlus(QEvent::KeyPress, Qt::Key_Equal, Qt::ControlModifier);
    QKeyEvent keypadPlus(QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier);
    QKeyEvent altF(QEvent::KeyPress, Qt::Key_F, Qt::AltModifier);
    QKeyEvent altGr(QEvent::KeyPress, Qt::Key_Q, Qt::AltModifier | Qt::ControlModifier);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    QKeyEvent altUp(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QMouseEvent rdown(QEvent::MouseButtonPress, QPointF(3, 4), QPointF(103, 104), Qt::RightButton, Qt::RightButton,
                      Qt::ControlModifier);
    QMouseEvent ldbl(QEvent::MouseButtonDblClick, QPointF(3, 4), QPointF(103, 104), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent mup(QEvent::MouseButtonRelease, QPointF(3, 4), QPointF(103, 104), Qt::MiddleButton, Qt::NoButton,
                    Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, QPointF(7, 9), QPointF(107, 109), Qt::NoButton, Qt::LeftButton,
                     Qt::ShiftModifier);
    QEvent other(QEvent::Show);
    const Case cases[] = {
        {&ctrlPlus, WM_KEYDOWN, VK_OEM_PLUS, "Ctrl+= is the main plus key"},
        {&keypadPlus, WM_KEYDOWN, VK_ADD, "the keypad's plus"},
        {&altF, WM_SYSKEYDOWN, 'F', "Alt+F is a system key"},
        {&altGr, WM_KEYDOWN, 'Q', "Ctrl+Alt is no system key"},
        {&up, WM_KEYUP, 'E', "a release"},
        {&altUp, WM_SYSKEYUP, VK_MENU, "Alt's own release"},
        {&rdown, WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, "right press with Ctrl"},
        {&ldbl, WM_LBUTTONDBLCLK, MK_LBUTTON, "left double click"},
        {&mup, WM_MBUTTONUP, 0, "middle release"},
        {&move, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, "a drag"},
        {&other, WM_NULL, 0, "no input"},
    };
    for (const Case& c : cases) {
        const MSG m = MessageOfEvent(&w, c.event);
        EXPECT_EQ(m.message, c.message) << c.why;
        EXPECT_EQ(m.wParam, c.wParam) << c.why;
    }
    const MSG r = MessageOfEvent(&w, &up);
    EXPECT_TRUE(r.lParam & KF_UP);
    EXPECT_EQ(MessageOfEvent(&w, &rdown).lParam, MakeLParam(3, 4));
    EXPECT_EQ(MessageOfEvent(&w, &rdown).pt, QPoint(103, 104));
}

// A procedure sees each event once, even when the toolkit hands it on from
// a widget that ignored it to the widget's parents, and swallows it by
// turning it into WM_NULL; the next procedure of the chain runs when called.
TEST(PlatformHook, SwallowsOnceAndChains)
{
    QWidget top;
    auto* layout = new QVBoxLayout(&top);
    auto* edit = new QLineEdit;
    auto* plain = new QWidget; // ignores keys: they go on to `top`
    layout->addWidget(edit);
    layout->addWidget(plain);
    top.show();

    QList<int> older;
    QList<int> newer;
    HHOOK first = 0;
    HHOOK second = 0;
    first = SetGetMessageHook([&](int code, quintptr wp, MSG* m) -> qintptr {
        if (m->message == WM_KEYDOWN)
            older << int(m->wParam);
        return CallNextHookEx(first, code, wp, m);
    });
    second = SetGetMessageHook([&](int code, quintptr wp, MSG* m) -> qintptr {
        if (m->message == WM_KEYDOWN) {
            newer << int(m->wParam);
            if (m->wParam == 'B')
                m->message = WM_NULL;
        }
        return CallNextHookEx(second, code, wp, m);
    });
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);

    QTest::keyClicks(edit, QStringLiteral("abc"));
    EXPECT_EQ(edit->text(), QStringLiteral("ac"));
    EXPECT_EQ(newer, (QList<int>{'A', 'B', 'C'}));
    // The older procedure sees the record as the newer one left it.
    EXPECT_EQ(older, (QList<int>{'A', 'C'}));

    newer.clear();
    QTest::keyClick(plain, Qt::Key_X);
    EXPECT_EQ(newer, QList<int>{'X'}) << "seen once on its way to the parent";

    // Events the program replays pass no procedure.
    newer.clear();
    {
        ScopedPassThrough direct;
        QTest::keyClick(edit, Qt::Key_B);
    }
    EXPECT_TRUE(newer.isEmpty());
    EXPECT_EQ(edit->text(), QStringLiteral("acb"));

    // A key the window system delivered, sent again later by the program
    // (as the page engine hands back a key its page left alone), is the
    // same message: no procedure sees it twice. A new key the program makes
    // is seen.
    newer.clear();
    QKeyEvent delivered(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, 29, 0, 0);
    delivered.setTimestamp(4242);
    QSpontaneKeyEvent::setSpontaneous(&delivered);
    qApp->notify(plain, &delivered); // as the window system delivers it
    QKeyEvent resent(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, 29, 0, 0);
    resent.setTimestamp(4242);
    QCoreApplication::sendEvent(&top, &resent);
    QKeyEvent fresh(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, 29, 0, 0);
    fresh.setTimestamp(4243);
    QCoreApplication::sendEvent(&top, &fresh);
    EXPECT_EQ(newer, (QList<int>{'Y', 'Y'}));

    EXPECT_TRUE(UnhookGetMessageHook(second));
    EXPECT_FALSE(UnhookGetMessageHook(second));
    QTest::keyClick(edit, Qt::Key_B);
    EXPECT_EQ(edit->text(), QStringLiteral("acbb"));
    EXPECT_TRUE(UnhookGetMessageHook(first));
}

// Owners: a window's parent, the owners' owners, and an owner given to a
// window made before its owner existed (gone with the owner).
TEST(PlatformHook, OwnedWindows)
{
    auto* main = new QWidget;
    QWidget tool(main, Qt::Tool);
    QWidget panel(&tool, Qt::Tool);
    auto* inner = new QLineEdit(&panel);
    QWidget alone(nullptr, Qt::Window);
    EXPECT_EQ(GetOwnerWindow(&tool), main);
    EXPECT_EQ(GetOwnerWindow(&panel), &tool);
    EXPECT_TRUE(IsOwnedBy(&panel, main)) << "through its owner";
    EXPECT_TRUE(IsOwnedBy(inner, main)) << "a widget inside an owned window";
    EXPECT_FALSE(IsOwnedBy(main, main));
    EXPECT_FALSE(IsOwnedBy(&alone, main));
    SetOwnerWindow(&alone, main);
    EXPECT_TRUE(IsOwnedBy(&alone, main)) << "owner given later";
    // A ring made by mistake ends.
    SetOwnerWindow(main, &alone);
    EXPECT_FALSE(IsOwnedBy(&alone, &tool));
    SetOwnerWindow(main, nullptr);
    tool.setParent(nullptr);
    panel.setParent(nullptr);
    delete main;
    EXPECT_EQ(GetOwnerWindow(&alone), nullptr) << "the owner is gone";
}

// A key press that the widgets of its window leave alone is offered to the
// window last, once, after the procedures; a key a widget uses is not, and
// a key the procedures swallowed never gets there.
TEST(PlatformHook, KeysNoWidgetUsedComeToTheWindowLast)
{
    QWidget top;
    auto* layout = new QVBoxLayout(&top);
    auto* edit = new QLineEdit;
    auto* plain = new QWidget; // ignores keys
    layout->addWidget(edit);
    layout->addWidget(plain);
    top.show();
    QStringList order;
    QList<QWidget*> windows;
    HHOOK h = 0;
    // Letters only: QTest presses Ctrl itself first.
    const auto letter = [](const MSG* m) { return m->wParam >= 'A' && m->wParam <= 'Z'; };
    h = SetGetMessageHook([&](int code, quintptr wp, MSG* m) -> qintptr {
        if (m->message == WM_KEYDOWN && letter(m)) {
            order << QStringLiteral("hook %1").arg(QChar(int(m->wParam)));
            if (m->wParam == 'S')
                m->message = WM_NULL;
        }
        return CallNextHookEx(h, code, wp, m);
    });
    SetUnclaimedKeyHandler([&](MSG* m) {
        if (letter(m)) {
            order << QStringLiteral("window %1").arg(QChar(int(m->wParam)));
            windows << m->hwnd.data();
        }
        return false;
    });

    QTest::keyClick(edit, Qt::Key_A);
    QTest::keyClick(edit, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(plain, Qt::Key_B);
    QTest::keyClick(plain, Qt::Key_S);
    QTest::keyClick(&top, Qt::Key_C);
    EXPECT_EQ(order, (QStringList{"hook A", "hook O", "window O", "hook B", "window B", "hook S", "hook C",
                                  "window C"}))
        << "typing stays in the field; Ctrl+O, which the field does not use, and keys of a widget that uses none "
           "reach the window; a swallowed key does not";
    EXPECT_EQ(windows, (QList<QWidget*>{&top, &top, &top}));
    EXPECT_EQ(edit->text(), QStringLiteral("a"));

    order.clear();
    SetUnclaimedKeyHandler({});
    QTest::keyClick(plain, Qt::Key_B);
    EXPECT_EQ(order, QStringList{"hook B"}) << "removed";
    EXPECT_TRUE(UnhookGetMessageHook(h));
}

// A fresh key press that the toolkit happens to build where the last one
// stood, and that goes to a parent of the widget the last one went to (the
// keyboard moved up meanwhile), is a press of its own: the procedures see
// it. Only the press handed on unchanged, with its own time, is one seen.
TEST(PlatformHook, AFreshPressAtTheLastOnesPlaceIsSeen)
{
    QWidget top;
    auto* layout = new QVBoxLayout(&top);
    auto* plain = new QWidget; // ignores keys: they go on to `top`
    layout->addWidget(plain);
    top.show();
    QList<int> seen;
    HHOOK h = 0;
    h = SetGetMessageHook([&](int code, quintptr wp, MSG* m) -> qintptr {
        if (m->message == WM_SYSKEYDOWN || m->message == WM_KEYDOWN)
            seen << int(m->wParam);
        return CallNextHookEx(h, code, wp, m);
    });
    ASSERT_NE(h, 0u);

    alignas(QKeyEvent) unsigned char slot[sizeof(QKeyEvent)];
    auto* first = new (slot) QKeyEvent(QEvent::KeyPress, Qt::Key_Z, Qt::AltModifier);
    first->setTimestamp(1000);
    QCoreApplication::sendEvent(plain, first);
    first->~QKeyEvent();
    auto* second = new (slot) QKeyEvent(QEvent::KeyPress, Qt::Key_Z, Qt::AltModifier);
    second->setTimestamp(2500);
    QCoreApplication::sendEvent(&top, second);
    second->~QKeyEvent();

    EXPECT_EQ(seen, (QList<int>{'Z', 'Z'})) << "the first press once on its way up, and the second press";
    EXPECT_TRUE(UnhookGetMessageHook(h));
}

// The key state: the event being routed first, any key the program saw.
TEST(PlatformHook, KeyStateFollowsTheRoutedEvent)
{
    QWidget w;
    bool ctrlSeen = false;
    bool shiftSeen = true;
    bool enterSeen = false;
    HHOOK h = 0;
    h = SetGetMessageHook([&](int code, quintptr wp, MSG* m) -> qintptr {
        if (m->message == WM_KEYDOWN && m->wParam == 'K') {
            ctrlSeen = IsKeyDown(VK_CONTROL);
            shiftSeen = IsKeyDown(VK_SHIFT);
            enterSeen = IsKeyDown(VK_RETURN);
        }
        return CallNextHookEx(h, code, wp, m);
    });
    QTest::keyPress(&w, Qt::Key_Return);
    QTest::keyClick(&w, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(ctrlSeen);
    EXPECT_FALSE(shiftSeen);
    EXPECT_TRUE(enterSeen);
    QTest::keyRelease(&w, Qt::Key_Return);
    EXPECT_FALSE(IsKeyDown(VK_RETURN));
    UnhookGetMessageHook(h);
}

// The window that has the keyboard is in front, though the toolkit forgot
// it as its active window: a window hidden while it was active and shown
// and activated again keeps the toolkit's keyboard window all along, and
// its active window stays empty (the boss key's window after each return).
// A hidden window is never in front.
TEST(PlatformHook, AWindowBackWithTheKeyboardIsInFront)
{
    QWidget w;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &w; }, 5000));
    EXPECT_EQ(GetForegroundWindow(), &w);
    w.hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(GetForegroundWindow(), nullptr) << "hidden";
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.windowHandle()->isActive(); }, 5000));
    EXPECT_EQ(GetForegroundWindow(), &w) << "back with the keyboard";
}

} // namespace
