#include "platform/webctl_PageCover.h"

#include "platform/webctl_WebBrowserControl.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace webctl {

QList<bool> coveredWindows(const QList<StackedWindow>& bottomToTop)
{
    QList<bool> covered(bottomToTop.size(), false);
    for (qsizetype i = 0; i < bottomToTop.size(); ++i) {
        const StackedWindow& w = bottomToTop.at(i);
        if (!w.shown || w.minimized || w.geometry.isEmpty()) {
            covered[i] = true;
            continue;
        }
        for (qsizetype j = i + 1; j < bottomToTop.size() && !covered.at(i); ++j) {
            const StackedWindow& above = bottomToTop.at(j);
            covered[i] = above.shown && !above.minimized && above.geometry.contains(w.geometry);
        }
    }
    return covered;
}

PageCoverWatcher::PageCoverWatcher(QMdiArea* area) : QObject(area), m_area(area)
{
    m_pending.setSingleShot(true);
    m_pending.setInterval(0);
    connect(&m_pending, &QTimer::timeout, this, &PageCoverWatcher::update);
    connect(area, &QMdiArea::subWindowActivated, &m_pending, qOverload<>(&QTimer::start));
    area->viewport()->installEventFilter(this);
    m_pending.start();
}

bool PageCoverWatcher::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
        // A page window arrives as a child before it is a sub-window of the
        // area: it is watched from the next update on.
        if (m_area && watched == m_area->viewport())
            m_pending.start();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::ZOrderChange:
        if (watched != (m_area ? m_area->viewport() : nullptr)) {
            // A page that comes forward shows at once, before the window is
            // painted again; covering waits until the changes of this turn
            // are done.
            apply(false);
            m_pending.start();
        }
        break;
    default:
        break;
    }
    return false;
}

void PageCoverWatcher::update() { apply(true); }

void PageCoverWatcher::apply(bool cover)
{
    if (!m_area)
        return;
    const QList<QMdiSubWindow*> stack = m_area->subWindowList(QMdiArea::StackingOrder);
    QList<StackedWindow> windows;
    windows.reserve(stack.size());
    for (QMdiSubWindow* w : stack)
        windows.append({w->geometry(), w->isVisible(), w->isMinimized()});
    const QList<bool> covered = coveredWindows(windows);
    for (qsizetype i = 0; i < stack.size(); ++i) {
        QMdiSubWindow* w = stack.at(i);
        if (!cover && covered.at(i))
            continue;
        // Installing again keeps one filter.
        if (cover)
            w->installEventFilter(this);
        for (WebBrowserControl* control : w->findChildren<WebBrowserControl*>())
            control->SetCovered(covered.at(i));
    }
}

} // namespace webctl
