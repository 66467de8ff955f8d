#include "mainwindow/PageSubWindow.h"
#include "mainwindow/mPagePlacement.h"

#include <QEvent>
#include <QWindowStateChangeEvent>

PageSubWindow::PageSubWindow(Qt::WindowStates state) : QMdiSubWindow(nullptr, PageWindowFlags(state)) {}

void PageSubWindow::changeEvent(QEvent* event)
{
    // The window corrects its own state on the way from one state to
    // another (told as an override): the frame waits for the state it ends
    // in, as a change of frame resizes the window, which a window still laid
    // out as maximised takes for being maximised again.
    if (event->type() != QEvent::WindowStateChange || static_cast<QWindowStateChangeEvent*>(event)->isOverride()) {
        QMdiSubWindow::changeEvent(event);
        return;
    }
    // A window being maximised loses its frame first, so that it is laid
    // out once over the whole area; one leaving the maximised state gets its
    // frame once it has left it.
    if (!PageWindowHasCaption(windowState()))
        followState();
    QMdiSubWindow::changeEvent(event);
    followState();
}

void PageSubWindow::followState()
{
    const Qt::WindowFlags wanted = PageWindowFlags(windowState());
    const Qt::WindowFlags frameHints = Qt::FramelessWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    if ((windowFlags() & frameHints) == wanted)
        return;
    // Whatever else the window carries (staying on top) stays.
    setWindowFlags((windowFlags() & ~frameHints) | wanted);
}
