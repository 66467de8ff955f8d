#include "mainwindow/PageSubWindow.h"
#include "mainwindow/mPagePlacement.h"

#include <QEvent>

PageSubWindow::PageSubWindow(Qt::WindowStates state) : QMdiSubWindow(nullptr, PageWindowFlags(state)) {}

void PageSubWindow::changeEvent(QEvent* event)
{
    if (event->type() != QEvent::WindowStateChange) {
        QMdiSubWindow::changeEvent(event);
        return;
    }
    // A window being maximised loses its frame first, so that it is laid
    // out once over the whole area. One leaving the maximised state gets its
    // frame once it has left it: a change of frame resizes the window, and
    // a window still laid out as maximised takes that for being maximised
    // again.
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
