// Covered pages: the pages of an MDI area tell the engine when another page
// window lies over them whole (the maximised page covers all the others),
// so that the engine stops drawing what nobody sees. The page windows
// themselves stay shown; only the engine's view of them changes. A covered
// page keeps running its scripts and timers and playing its sound; its
// document reports the state "hidden" as in any browser's background tab.
#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

class QMdiArea;

namespace webctl {

// One window of a stack, as far as covering goes.
struct StackedWindow {
    QRect geometry;
    bool shown = true;
    bool minimized = false;
};

// For each window (given bottom first) whether nobody can see its page: it
// is not shown, it is minimised, it has no area (a page window behind the
// maximised one may be left without a size), or one shown, not minimised
// window above it holds its whole area.
QList<bool> coveredWindows(const QList<StackedWindow>& bottomToTop);

// Watches the page windows of an MDI area (added, moved, resized, raised,
// shown, hidden, minimised) and tells each page control in them whether it
// is covered: a page that can be seen again at once, a page that became
// covered once the window changes of one turn of the event loop are done.
class PageCoverWatcher : public QObject {
public:
    explicit PageCoverWatcher(QMdiArea* area);
    // Works out the covered pages now.
    void update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Tells the controls what is covered now; only the uncovered ones unless
    // cover.
    void apply(bool cover);

    QPointer<QMdiArea> m_area;
    QTimer m_pending;
};

} // namespace webctl
