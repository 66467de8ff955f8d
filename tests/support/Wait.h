// Waiting in GoogleTest tests. Qt's QTRY_* macros report a time-out through
// Qt Test, which GoogleTest never sees; wait with these and assert the result:
//   ASSERT_TRUE(WaitFor([&] { return spy.size() == 1; }));
#pragma once
#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMenu>
#include <QTest>
#include <QTimer>

//
// Wait here, not with QTest::qWaitFor: that one sleeps 10 ms between its
// passes over the events, deaf to whatever arrives meanwhile. The engine
// hands its work to this thread in many small steps, so a page load waited
// for that way took seconds instead of milliseconds. This one sleeps in the
// event dispatcher, which wakes as soon as anything arrives (and at the
// latest after a short tick, for a predicate that no event announces).
template <typename Predicate>
[[nodiscard]] bool WaitFor(Predicate predicate, int timeoutMs = 10000)
{
    const QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
    QTimer tick;
    tick.start(10);
    // The first pass takes what is there without waiting, as qWaitFor does.
    QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents;
    for (;;) {
        QCoreApplication::processEvents(flags);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (predicate())
            return true;
        if (deadline.hasExpired())
            return false;
        flags |= QEventLoop::WaitForMoreEvents;
    }
}

// The pop-up menu that opens next (for a test answering a menu from a timer
// while the code under test waits in it); null when none opened in time.
inline QMenu* WaitForPopupMenu(int timeoutMs = 5000)
{
    QMenu* popup = nullptr;
    const bool opened =
        WaitFor([&] { return (popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; },
                        timeoutMs);
    return opened ? popup : nullptr;
}

// Moves the mouse onto `item` of the open `menu` until the menu highlights
// it (a menu passes over the first moves after it opened), as a click there
// then chooses it; false when it did not.
[[nodiscard]] inline bool HoverMenuItem(QMenu* menu, QAction* item, int timeoutMs = 5000)
{
    bool aside = false;
    return WaitFor(
        [&] {
            if (menu->activeAction() == item)
                return true;
            aside = !aside;
            QTest::mouseMove(menu, menu->actionGeometry(item).center() + QPoint(aside ? 1 : 0, 0));
            return false;
        },
        timeoutMs);
}

// Waits until the events posted so far have been handled: a queued call
// posted now runs after them. For a check that something did not happen in
// answer to input sent before.
[[nodiscard]] inline bool WaitForPostedEvents(int timeoutMs = 10000)
{
    bool ran = false;
    QMetaObject::invokeMethod(qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
    return WaitFor([&] { return ran; }, timeoutMs);
}

// Clicks at `at` into the widget `target()` gives until `done` holds, a
// second apart; false when it never did. For a page's input widget: a page
// that has just loaded takes no input before its first frame is on screen,
// so a click that had no effect is repeated (`target` is asked again each
// time, as the page may change its widget).
template <typename Target, typename Predicate>
[[nodiscard]] bool ClickUntil(Target target, QPoint at, Predicate done, int tries = 20)
{
    for (int i = 0; i < tries; ++i) {
        QWidget* widget = target();
        if (!widget)
            return false;
        QTest::mouseMove(widget, at);
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
        if (WaitFor(done, 1000))
            return true;
    }
    return false;
}
