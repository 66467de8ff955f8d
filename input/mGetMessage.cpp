#include "input/mGetMessage.h"

#include "app/mSkipStep.h"
#include "input/mAccKey.h"
#include "input/mGlobalInputHook.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

using namespace hook;

MsgHookState& msgHookState()
{
    static MsgHookState s;
    return s;
}

void InstallMessageHook()
{
    MsgHookState& s = msgHookState();
    if (s.gMsgHook == 0)
        s.gMsgHook = SetGetMessageHook(&GetMessageHookProc);
    if (s.gAccelTable == 0)
        s.gAccelTable = CreateBrowserAccelerators();
    SetUnclaimedKeyHandler([](MSG* msg) {
        bool used = false;
        SkipOnFailure(QStringLiteral("RouteUnclaimedKey"),
                      [&] { used = RouteUnclaimedKey(msg, ProgramKeyRouteEnv()); });
        return used;
    });
    s.gMsgHookMainHwnd = dynamic_cast<QWidget*>(mainGlobals().gMainForm);
}

void RemoveMessageHook()
{
    MsgHookState& s = msgHookState();
    if (s.gMsgHook != 0)
        UnhookGetMessageHook(s.gMsgHook);
    s.gMsgHook = 0;
    SetUnclaimedKeyHandler({});
    if (s.gAccelTable != 0)
        DestroyAcceleratorTable(s.gAccelTable);
    s.gAccelTable = 0;
}

QWidget* GetCaretWindow() { return hook::GetCaretWindow(); }

bool RouteKeyMessage(MSG* msg, const KeyRouteEnv& env)
{
    const UINT m = msg->message;
    const int key = int(msg->wParam);
    // (a) Ctrl+Shift+E gives back a main window that a lost modal window left
    // disabled, whatever window is in front.
    if (m == WM_KEYUP && key == 0x45 && env.keyDown && env.keyDown(VK_CONTROL) && env.keyDown(VK_SHIFT)
        && env.enableMainWindow)
        env.enableMainWindow();
    // (b) Only while the main window is in front. A tool window's keys go
    // to the window first (RouteUnclaimedKey has the ones it leaves).
    if (env.keyWindow != KeyWindow::Main)
        return false;
    // (c) The accelerator table.
    if (env.translateAccelerator && env.translateAccelerator(msg) != 0)
        return true;
    // (d) The caret window.
    QWidget* caret = env.caretWindow ? env.caretWindow() : nullptr;
    msgHookState().gMsgCaretHwnd = caret;
    // (e) The main window's keyboard handler.
    bool handled = false;
    if ((m == WM_KEYDOWN || m == WM_SYSKEYDOWN) && env.dropMenuKeyDown)
        handled = env.dropMenuKeyDown(key, msg->lParam) != 0;
    else if ((m == WM_KEYUP || m == WM_SYSKEYUP) && env.dropMenuKeyUp)
        handled = env.dropMenuKeyUp(key, msg->lParam) != 0;
    // (f) A key the handler took is given back to the box being typed in.
    const bool inBox = caret && (caret == env.addressEdit || caret == env.searchEdit);
    if (handled && inBox)
        return false;
    // (g) The current page.
    if (!handled && ((env.focusState == 101 && !inBox) || !caret) && env.pageCount > 0
        && env.pageTranslateAccelerator)
        handled = env.pageTranslateAccelerator(msg);
    return handled;
}

bool RouteUnclaimedKey(MSG* msg, const KeyRouteEnv& env)
{
    // Neither the main window's keyboard handler nor the page: those serve
    // the main window's own boxes and pages.
    if (env.keyWindow != KeyWindow::Tool || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return false;
    return env.translateAccelerator && env.translateAccelerator(msg) != 0;
}

KeyWindow KeyWindowOf(const KeyWindowFacts& f)
{
    if (f.isMain)
        return KeyWindow::Main;
    if (f.ownedByMain && f.toolKind && !f.modalOpen && f.mainEnabled)
        return KeyWindow::Tool;
    return KeyWindow::Other;
}

namespace {

KeyWindow ForegroundKeyWindow(QWidget* main)
{
    QWidget* front = GetForegroundWindow();
    if (!main || !front)
        return KeyWindow::Other;
    KeyWindowFacts f;
    f.isMain = front == main;
    f.ownedByMain = IsOwnedBy(front, main);
    const Qt::WindowType type = front->windowType();
    f.toolKind = type == Qt::Tool || type == Qt::Window;
    f.modalOpen = QApplication::activeModalWidget() != nullptr;
    f.mainEnabled = main->isEnabled();
    return KeyWindowOf(f);
}

} // namespace

KeyRouteEnv ProgramKeyRouteEnv()
{
    MsgHookState& s = msgHookState();
    MainGlobals& g = mainGlobals();
    KeyRouteEnv env;
    QWidget* main = s.gMsgHookMainHwnd;
    env.keyWindow = ForegroundKeyWindow(main);
    env.keyDown = [](int vk) { return IsKeyDown(vk); };
    env.enableMainWindow = [main] {
        if (main)
            main->setEnabled(true);
    };
    env.translateAccelerator = [main, table = s.gAccelTable](const MSG* msg) {
        return TranslateAcceleratorW(main, table, msg);
    };
    env.caretWindow = [] { return ::GetCaretWindow(); };
    IMainForm* form = g.gMainForm;
    if (form) {
        if (QComboBox* box = form->cmbAdd())
            env.addressEdit = box->lineEdit();
        if (QComboBox* box = form->cmbSearch())
            env.searchEdit = box->lineEdit();
        env.dropMenuKeyDown = [form](int key, qint64 data) { return form->DropMenu_KeyDown(key, data); };
        env.dropMenuKeyUp = [form](int key, qint64 data) { return form->DropMenu_KeyUp(key, data); };
    }
    env.focusState = g.gFocusState;
    env.pageCount = g.gPageCount;
    env.pageTranslateAccelerator = [](MSG* msg) {
        const MainGlobals& now = mainGlobals();
        const int slot = now.gActivePage;
        if (slot < 1 || slot > kMaxPages || !now.gPages[size_t(slot)])
            return false;
        frmBrowser* page = now.gPages[size_t(slot)]->webForm;
        return page ? page->TranslateAccelerator(msg) : false;
    };
    return env;
}

qintptr GetMessageHookProc(int code, quintptr wParam, MSG* msg)
{
    MsgHookState& s = msgHookState();
    // 1. A call made while another runs (a command's own message loop)
    // starts clean.
    s.gMsgHandled = false;
    // 2. A message only peeked at is not filtered.
    if (code == HC_ACTION && wParam == PM_REMOVE && msg) {
        const UINT m = msg->message;
        // A failing command leaves the message as it was.
        SkipOnFailure(QStringLiteral("GetMessageHookProc"), [&] {
            if (m >= WM_KEYDOWN && m <= WM_KEYLAST) {
                // 3. Keys.
                s.gMsgHandled = RouteKeyMessage(msg, ProgramKeyRouteEnv());
            } else if (m == WM_MOUSEMOVE || m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_RBUTTONDOWN
                       || m == WM_RBUTTONUP || m == WM_MBUTTONDOWN || m == WM_MBUTTONUP) {
                // 4. The mouse messages of the gestures; double clicks and the
                // wheel pass.
                s.gMsgHandled = FilterMouseMessage(msg);
            }
        });
        // 6. A handled message becomes a null message.
        if (s.gMsgHandled)
            msg->message = WM_NULL;
    }
    // 7. The rest of the chain.
    return CallNextHookEx(s.gMsgHook, code, wParam, msg);
}
