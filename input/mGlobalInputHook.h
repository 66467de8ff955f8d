// The mouse side of the message hook: mouse gestures (strokes drawn with
// the right button held over a page), rocker gestures (one button held,
// the other pressed), scrolling by dragging with the middle button (held,
// or toggled by middle clicks), right clicks that were no gesture given back
// to the page, and the time of the last left click in the current page.
#pragma once
#include "input/cMouseEvent.h"
#include "platform/hook.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <memory>

class cCallByName;
class frmBrowser;
class QWidget;

// Class codes of the window under a mouse message: 2 a page, 0 anything
// else (tab strip, bars, boxes, our own buttons and scroll bars).
inline constexpr int kPageWindowClass = 2;

// The frame of a page that middle-button dragging scrolls: which page
// window, and the frame's path in it ("" the page itself). Empty when none.
struct ScrollFrame {
    QPointer<QObject> page;
    QString path;
    bool empty() const { return path.isNull(); }
};

struct GestureState {
    int gHitClassCode = 0;
    QPoint gGestureRef;
    bool gGestureArmed = false;
    bool gGestureMoved = false;
    QPointer<QWidget> gGestureStartHwnd;
    GestureDirections gGestureStroke{};
    int gGestureStrokeCount = 0;
    int gGestureLastDir = -1;
    bool gDragScrolling = false;
    bool gClickScrolling = false;
    ScrollFrame gScrollFrame;
    int gMouseReplayCount = 0;
    // Frames are found after the press returns: an answer for an earlier
    // start of scrolling is dropped.
    quint64 scrollRequest = 0;
};
GestureState& gestureState();
void resetGestureState();

// What the state machine reads and calls. The hook fills it from the
// running program; a test fills it with a case.
struct GestureEnv {
    // IsKeyDown.
    std::function<bool(int vk)> keyDown;
    // The system's swapped-buttons setting.
    bool swapButtons = false;
    // The class code of a window (see kPageWindowClass).
    std::function<int(QWidget*)> classify;
    std::function<QWidget*(QPoint screen)> windowFromPoint;
    // Panel 0 of the main window's status bar.
    std::function<void(const QString&)> statusText;
    std::function<const cMouseEvent*()> table;
    std::function<cCallByName*()> leftRight;
    std::function<cCallByName*()> rightLeft;
    // Runs a command once the messages pending now have been handled.
    std::function<void(std::function<void()>)> runAfterPending;
    // The drag record: a drag that started inside a page is on.
    std::function<bool()> selfDragging;
    std::function<void()> releaseCapture;
    // Posts a button message (press or release) to a window, at a point in
    // its client coordinates.
    std::function<void(QWidget*, UINT message, QPoint client)> postButton;
    // The current page's time of the last user click.
    std::function<void()> stampPageClick;
    // The frame of the current page under a screen point, answered later
    // (an empty frame for none).
    std::function<void(QPoint screen, std::function<void(const ScrollFrame&)>)> findFrame;
    std::function<void(const ScrollFrame&, int x, int y)> scrollBy;
    int rollMode = 0;
    int scrollRate = 2;
    int scrollRate2 = 4;
    int rollInvert = 0;
    // Where a failure of a step is written.
    std::function<void(const QString&)> logFailure;
};

// The program's environment.
GestureEnv ProgramGestureEnv();

// Decides whether the page may see a mouse message (move, or a press or
// release of the left, right or middle button): true when it was used up
// here and is not to reach its window.
bool FilterMouseMessage(hook::MSG* msg);

// The state machine for one message: msg number, the message, its point in
// the window's coordinates and on the screen; true to swallow.
bool ProcessMouseGesture(GestureState& s, const GestureEnv& env, UINT message, QWidget* window, QPoint client,
                         QPoint screen);
// A stroke when the pointer has gone more than 5 pixels from the reference
// point; the step's direction, -1 when there was no step.
int TrackGestureStroke(GestureState& s, const GestureEnv& env, QPoint p);
void ExecuteGesture(GestureState& s, const GestureEnv& env);
void ScrollFrameByDrag(GestureState& s, const GestureEnv& env, QPoint p);
// The direction of a step (dy positive upward) or -1 for a step of 5
// pixels or less.
int StepDirection(int dx, int dy);
// 1 "右", 2 "上", 3 "左", 4 "下", else "".
QString GestureDirectionText(int direction);
// The class code of a widget in the running program: the input widget of a
// page's view is a page; nothing else is.
int ClassifyGestureWindow(QWidget* window);

// The page window of the current slot (gActivePage), null when none.
frmBrowser* CurrentPageWindow();

using hook::IsKeyDown;
using hook::MakeLParam;
