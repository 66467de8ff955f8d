/*
 * Mouse messages enter at FilterMouseMessage, which lets those not meant for the current page
 * pass, and ProcessMouseGesture then decides from the message and the held buttons whether to
 * track, run, scroll or replay. A right press arms a gesture, moves add strokes through
 * TrackGestureStroke, and the release queues the matching command or posts the click back. Drag
 * scrolling shares the reference point with the strokes, so one GestureState carries both. The
 * state machine reaches the program through GestureEnv's callbacks.
 */
#include "input/mGlobalInputHook.h"

#include "app/mSkipStep.h"
#include "app/AppGlobals.h"
#include "input/DragGlobals.h"
#include "input/mGetMessage.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "pagehost/mPageDecisions.h"
#include "platform/AppError.h"
#include "platform/webctl_WebBrowserControl.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

using namespace hook;

namespace {

// Runs one step; a failure is logged and the next step runs.
template <typename F>
void guarded(const GestureEnv& env, F&& step)
{
    // Without the catch, one failing callback would leave ProcessMouseGesture before its flags
    // were updated and its answer returned.
    try {
        step();
    } catch (...) {
        const QString description = CurrentFailure().description;
        if (env.logFailure)
            env.logFailure(QStringLiteral("handelweb\t") + description);
    }
}

void showStatus(const GestureEnv& env, const QString& text)
{
    if (env.statusText)
        env.statusText(text);
}

// Shows a rocker's command and runs it once the message is done.
void runRocker(const GestureEnv& env, cCallByName* command)
{
    if (!command)
        return;
    guarded(env, [&] { showStatus(env, command->EventText()); });
    // Guarded apart from the status text, so a failure there does not stop the command. The queued
    // call holds a bare pointer: the command object must still exist when it runs.
    guarded(env, [&] {
        if (env.runAfterPending)
            env.runAfterPending([command] { command->Execute(); });
    });
}

// Starts with no frame known, so ScrollFrameByDrag does nothing until findFrame has answered. The
// answer callback keeps the address of s, which must therefore outlive it.
void startScrolling(GestureState& s, const GestureEnv& env, QPoint client, QPoint screen)
{
    s.gGestureRef = client;
    s.gScrollFrame = ScrollFrame{};
    // If start 4 is still waiting when start 5 begins, the answer for 4 finds scrollRequest at 5
    // and is ignored.
    const quint64 request = ++s.scrollRequest;
    if (!env.findFrame)
        return;
    GestureState* state = &s;
    env.findFrame(screen, [state, request](const ScrollFrame& frame) {
        if (state->scrollRequest == request)
            state->gScrollFrame = frame;
    });
}

} // namespace

frmBrowser* CurrentPageWindow()
{
    const MainGlobals& g = mainGlobals();
    if (g.gActivePage < 1 || g.gActivePage > kMaxPages)
        return nullptr;
    const auto& slot = g.gPages[size_t(g.gActivePage)];
    return slot ? slot->webForm.data() : nullptr;
}

GestureState& gestureState()
{
    static GestureState s;
    return s;
}

void resetGestureState() { gestureState() = GestureState{}; }

// Compares squared lengths: (3, 4) gives 25 and is no step, (6, 0) gives 36 and is right. The
// order of the tests settles exact diagonals: (4, 4) and (4, -4) are right, (-4, 4) is up, (-4,
// -4) is left.
int StepDirection(int dx, int dy)
{
    if (dx * dx + dy * dy <= 25)
        return -1;
    if (dx > 0 && std::abs(dy) <= dx)
        return 1;
    if (dy > 0 && std::abs(dx) <= dy)
        return 2;
    if (dx < 0 && std::abs(dy) <= std::abs(dx))
        return 3;
    return 4;
}

QString GestureDirectionText(int direction)
{
    switch (direction) {
    case 1: return QStringLiteral("右");
    case 2: return QStringLiteral("上");
    case 3: return QStringLiteral("左");
    case 4: return QStringLiteral("下");
    default: return QString();
    }
}

// From reference (100, 100), a move to (106, 100) records 1; a further move to (106, 107) has dy
// -7, since screen y grows downward, and records 4. The strokes are then {1, 4, 0}.
int TrackGestureStroke(GestureState& s, const GestureEnv& env, QPoint p)
{
    const int dx = p.x() - s.gGestureRef.x();
    const int dy = s.gGestureRef.y() - p.y();
    const int dir = StepDirection(dx, dy);
    if (dir < 0)
        return -1;
    // The reference follows a step in the same direction too, so a turn is measured from the
    // latest point and not from the start of a long stroke.
    s.gGestureRef = p;
    if (dir == s.gGestureLastDir)
        return dir;
    QString text = QStringLiteral("鼠标手势: ");
    // A fourth change of direction sets the count to 4, where it stays. The recorded strokes are
    // left alone, so the count by itself keeps ExecuteGesture from running them.
    if (s.gGestureStrokeCount >= 3) {
        s.gGestureStrokeCount = 4;
        text += QStringLiteral("(无效)");
    } else {
        ++s.gGestureStrokeCount;
        s.gGestureStroke[size_t(s.gGestureStrokeCount - 1)] = uint8_t(dir);
        for (uint8_t d : s.gGestureStroke)
            text += GestureDirectionText(d);
        const cMouseEvent* table = env.table ? env.table() : nullptr;
        if (table)
            if (const std::shared_ptr<cCallByName> command = table->GetCallObject_ByKey2(s.gGestureStroke))
                text += QStringLiteral(" => ") + command->EventText();
    }
    showStatus(env, text);
    s.gGestureLastDir = dir;
    return dir;
}

// Looks up the strokes, unused places still 0, and queues the command found; the captured
// shared_ptr keeps it alive until it runs. The status text is cleared whether or not anything
// matched.
void ExecuteGesture(GestureState& s, const GestureEnv& env)
{
    if (s.gGestureStrokeCount <= 3) {
        const cMouseEvent* table = env.table ? env.table() : nullptr;
        if (table)
            if (std::shared_ptr<cCallByName> command = table->GetCallObject_ByKey2(s.gGestureStroke))
                if (env.runAfterPending)
                    env.runAfterPending([command] { command->Execute(); });
    }
    showStatus(env, QString());
}

// Turns the pointer's way since the reference point into a scroll distance: 5 pixels right at rate
// 2 give x = 10, or -10 with rollInvert set.
void ScrollFrameByDrag(GestureState& s, const GestureEnv& env, QPoint p)
{
    const int sign = env.rollInvert != 0 ? -1 : 1;
    const bool ctrl = env.keyDown && env.keyDown(VK_CONTROL);
    const int rate = ctrl ? env.scrollRate2 : env.scrollRate;
    const int x = (p.x() - s.gGestureRef.x()) * rate * sign;
    const int y = (p.y() - s.gGestureRef.y()) * rate * sign;
    // The reference point stays put while no frame is known, so movement made before findFrame
    // answers is included in the first scroll after it.
    if (s.gScrollFrame.empty())
        return;
    if (env.scrollBy)
        env.scrollBy(s.gScrollFrame, x, y);
    s.gGestureRef = p;
}

// Right presses and releases that arrive here are always swallowed; a plain right click reaches
// the page later as posted messages.
bool ProcessMouseGesture(GestureState& s, const GestureEnv& env, UINT message, QWidget* window, QPoint client,
                         QPoint screen)
{
    // The key state tells the physical buttons: with the buttons swapped the
    // left button's key is the right one's.
    const int leftKey = env.swapButtons ? VK_RBUTTON : VK_LBUTTON;
    const int rightKey = env.swapButtons ? VK_LBUTTON : VK_RBUTTON;
    const auto held = [&env](int vk) { return env.keyDown && env.keyDown(vk); };
    bool result = false;

    switch (message) {
    case WM_MOUSEMOVE:
        if (held(rightKey)) {
            result = true;
            if (s.gGestureArmed) {
                const int dx = client.x() - s.gGestureRef.x();
                const int dy = client.y() - s.gGestureRef.y();
                // The two limits differ: 4 pixels give 16, over 9, so the press is no longer a
                // plain click, yet StepDirection needs more than 25 before a stroke is recorded.
                if (!s.gGestureMoved && dx * dx + dy * dy > 9)
                    s.gGestureMoved = true;
                guarded(env, [&] { TrackGestureStroke(s, env, client); });
            }
        } else if (held(VK_MBUTTON) && s.gDragScrolling) {
            guarded(env, [&] { ScrollFrameByDrag(s, env, client); });
        } else if (s.gClickScrolling) {
            guarded(env, [&] { ScrollFrameByDrag(s, env, client); });
        }
        break;
    case WM_LBUTTONDOWN:
        if (held(rightKey)) {
            // Once disarmed, the right release that follows runs no gesture and, without Control,
            // gives no click back.
            s.gGestureArmed = false;
            runRocker(env, env.rightLeft ? env.rightLeft() : nullptr);
            result = true;
        } else {
            guarded(env, [&] {
                if (env.stampPageClick)
                    env.stampPageClick();
            });
        }
        break;
    case WM_LBUTTONUP:
        guarded(env, [&] {
            if (env.stampPageClick)
                env.stampPageClick();
        });
        break;
    case WM_RBUTTONDOWN:
        result = true;
        if (held(leftKey)) {
            if (env.selfDragging && env.selfDragging())
                break;
            guarded(env, [&] {
                if (env.releaseCapture)
                    env.releaseCapture();
            });
            runRocker(env, env.leftRight ? env.leftRight() : nullptr);
        } else if (held(rightKey)) {
            QWidget* under = env.windowFromPoint ? env.windowFromPoint(screen) : nullptr;
            s.gHitClassCode = env.classify ? env.classify(under) : 0;
            if (s.gHitClassCode > 0) {
                s.gGestureArmed = true;
                // A rocker can end a gesture that had moved; its movement
                // must not make the next plain click a gesture.
                s.gGestureMoved = false;
                s.gGestureStartHwnd = window;
                s.gGestureRef = client;
                s.gGestureLastDir = -1;
                s.gGestureStroke = {0, 0, 0};
                s.gGestureStrokeCount = 0;
            }
        }
        break;
    case WM_RBUTTONUP:
        result = true;
        if (held(leftKey))
            break;
        if (held(VK_CONTROL) && !s.gGestureMoved) {
            s.gGestureArmed = false;
            // Posted messages come through FilterMouseMessage again, and the count lets them by.
            // Without it the posted press would be swallowed as the start of a new gesture.
            s.gMouseReplayCount = 2;
            guarded(env, [&] {
                if (env.postButton) {
                    env.postButton(window, WM_RBUTTONDOWN, client);
                    env.postButton(window, WM_RBUTTONUP, client);
                }
            });
        } else if (s.gGestureArmed) {
            s.gGestureArmed = false;
            if (s.gGestureMoved) {
                // The release must be on the widget where the gesture began. The QPointer turns
                // null if that widget is destroyed, so nothing matches then.
                if (window && window == s.gGestureStartHwnd)
                    guarded(env, [&] { ExecuteGesture(s, env); });
                s.gGestureMoved = false;
            } else {
                s.gMouseReplayCount = 1;
                guarded(env, [&] {
                    if (env.postButton)
                        env.postButton(window, WM_RBUTTONDOWN, client);
                });
                // ClassifyGestureWindow gives 2 for a page, so both halves of the click are posted
                // and the count rises from 1 to 2 to cover them.
                if (s.gHitClassCode > 1) {
                    s.gMouseReplayCount = 2;
                    guarded(env, [&] {
                        if (env.postButton)
                            env.postButton(window, WM_RBUTTONUP, client);
                    });
                }
            }
        }
        break;
    case WM_MBUTTONDOWN:
        result = true;
        // Mode 0 scrolls while the middle button is held; any other value starts and stops
        // scrolling on the middle release.
        if (env.rollMode == 0) {
            guarded(env, [&] { startScrolling(s, env, client, screen); });
            s.gDragScrolling = true;
        }
        break;
    case WM_MBUTTONUP:
        if (env.rollMode == 0) {
            s.gDragScrolling = false;
            s.gScrollFrame = ScrollFrame{};
            // Moving the number on drops an answer that arrives after the button was let go, which
            // would otherwise fill gScrollFrame again.
            ++s.scrollRequest;
        } else {
            s.gClickScrolling = !s.gClickScrolling;
            if (s.gClickScrolling)
                guarded(env, [&] { startScrolling(s, env, client, screen); });
        }
        break;
    default:
        break;
    }
    // Placed after the switch so that presses used by a rocker or a gesture end click scrolling
    // too.
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN)
        s.gClickScrolling = false;
    return result;
}

// Walks up to the nearest frmBrowser and compares the widget with that page's input widget, so
// other widgets inside the page window give 0. The code is also stored in the shared
// gestureState(), whatever state the caller works on.
int ClassifyGestureWindow(QWidget* window)
{
    int code = 0;
    if (window) {
        for (QWidget* p = window->parentWidget(); p; p = p->parentWidget()) {
            if (auto* page = qobject_cast<frmBrowser*>(p)) {
                if (page->webMe() && page->webMe()->InputWidget() == window)
                    code = kPageWindowClass;
                break;
            }
        }
    }
    gestureState().gHitClassCode = code;
    return code;
}

GestureEnv ProgramGestureEnv()
{
    GestureEnv env;
    env.keyDown = [](int vk) { return IsKeyDown(vk); };
    // The window system applies a left-handed setting itself: the buttons
    // the program sees are already swapped.
    env.swapButtons = false;
    env.classify = [](QWidget* w) { return ClassifyGestureWindow(w); };
    env.windowFromPoint = [](QPoint screen) { return QApplication::widgetAt(screen); };
    env.statusText = [](const QString& text) {
        if (IMainForm* main = mainGlobals().gMainForm)
            main->ChangeStatusText(text, 0);
    };
    env.table = []() -> const cMouseEvent* { return &gMouseEvent(); };
    env.leftRight = [] { return &gEventLeftRight(); };
    env.rightLeft = [] { return &gEventRightLeft(); };
    // A command may close the page whose widget the message is going to:
    // it runs once this message has been handled.
    env.runAfterPending = [](std::function<void()> run) { QTimer::singleShot(0, qApp, std::move(run)); };
    // While a drag that began inside a page is under way, the rocker is
    // the drag's own button use.
    env.selfDragging = [] { return dragGlobals().gSelfDrag.SelfDraging; };
    env.releaseCapture = [] {
        if (QWidget* grabber = QWidget::mouseGrabber())
            grabber->releaseMouse();
    };
    // Qt's event queue takes ownership of the posted event, so it is not deleted here. By Qt's
    // convention the button state holds the right button on the press and no longer on the
    // release.
    env.postButton = [](QWidget* window, UINT message, QPoint client) {
        if (!window)
            return;
        const bool down = message == WM_RBUTTONDOWN;
        const QPointF local(client);
        auto* e = new QMouseEvent(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, local,
                                  window->mapToGlobal(local), Qt::RightButton,
                                  down ? Qt::MouseButtons(Qt::RightButton) : Qt::MouseButtons(Qt::NoButton),
                                  QGuiApplication::keyboardModifiers());
        QCoreApplication::postEvent(window, e);
    };
    env.stampPageClick = [] {
        if (frmBrowser* page = CurrentPageWindow())
            page->nTimer = pagehost::SecondsSinceMidnight();
    };
    env.findFrame = [](QPoint screen, std::function<void(const ScrollFrame&)> found) {
        frmBrowser* page = CurrentPageWindow();
        if (!page) {
            found(ScrollFrame{});
            return;
        }
        // The page may close before the answer comes. The guard is then null, and scrollBy's cast
        // of it yields null, so nothing scrolls.
        QPointer<frmBrowser> guard(page);
        page->FindFrameFromPoint(screen.x(), screen.y(), [guard, found](const QString& path) {
            found(ScrollFrame{guard.data(), path});
        });
    };
    env.scrollBy = [](const ScrollFrame& frame, int x, int y) {
        if (auto* page = qobject_cast<frmBrowser*>(frame.page.data()))
            page->ScrollFrameBy(frame.path, x, y);
    };
    const AppGlobals& g = appGlobals();
    env.rollMode = g.gRollmode;
    env.scrollRate = g.gScrollRate;
    env.scrollRate2 = g.gScrollRate2;
    env.rollInvert = g.gRollInvert;
    env.logFailure = [](const QString& text) { appGlobals().gErrorLog.AddLog(text, true); };
    return env;
}

bool FilterMouseMessage(hook::MSG* msg)
{
    GestureState& s = gestureState();
    // 1. The click given back to the page passes untouched.
    if (s.gMouseReplayCount != 0) {
        // For a full click the count goes from 2 to 1 on the press and to 0 on the release, after
        // which filtering resumes.
        --s.gMouseReplayCount;
        return false;
    }
    // 2. No page.
    const MainGlobals& g = mainGlobals();
    if (g.gPageCount < 1 || !msg)
        return false;
    // 3. Another window in front.
    QWidget* main = msgHookState().gMsgHookMainHwnd;
    if (!main || GetForegroundWindow() != main)
        return false;
    QWidget* window = msg->hwnd;
    if (!window)
        return false;
    // 4, 5. Only over a page.
    const QPoint client = window->mapFromGlobal(msg->pt);
    if (ClassifyGestureWindow(window) == 0)
        return false;
    // 6.
    if (!CurrentPageWindow())
        return false;
    static GestureEnv env;
    static bool made = false;
    // The callbacks are built once, by the first message to get this far. The scroll settings are
    // plain copies, so they are refreshed below and a changed option counts from the next message.
    if (!made) {
        env = ProgramGestureEnv();
        made = true;
    }
    const AppGlobals& a = appGlobals();
    env.rollMode = a.gRollmode;
    env.scrollRate = a.gScrollRate;
    env.scrollRate2 = a.gScrollRate2;
    env.rollInvert = a.gRollInvert;
    return ProcessMouseGesture(s, env, msg->message, window, client, msg->pt);
}
