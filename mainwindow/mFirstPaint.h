// The main window's repaints while its first page arrives. Each repaint of a
// window that holds a page composes the whole window anew through the
// graphics layer, several milliseconds without a graphics card, and while
// the first page loads the bars change a handful of times (address, tab
// title, progress, status text), each change a composition of its own that
// the page's first frames wait behind. For a short while after the window
// is shown, a change of the bars alone is therefore drawn with the next
// frame of a page.
#pragma once
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace firstpaint {

// How long the start's main window holds its repaints at most.
constexpr int kStartHoldMs = 200;

// Holds the repaints of `window` from now on: a repaint is drawn when a page
// in the window has a new frame, else kept for the next one. The hold ends
// after limitMs, at the first input to the program, or with release(); a
// kept repaint is then drawn. It deletes itself when it ends.
class RepaintHold : public QObject {
public:
    RepaintHold(QWidget* window, int limitMs);
    void release();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void drawKept();
    QPointer<QWidget> m_window;
    QTimer m_limit;
    bool m_framePending = false;
    bool m_kept = false;
    bool m_released = false;
};

} // namespace firstpaint
