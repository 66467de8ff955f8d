// Waiting in GoogleTest tests. Qt's QTRY_* macros report a time-out through
// Qt Test, which GoogleTest never sees; wait with these and assert the result:
//   ASSERT_TRUE(WaitFor([&] { return spy.size() == 1; }));
#pragma once
#include <QApplication>
#include <QMenu>
#include <QTest>

template <typename Predicate>
[[nodiscard]] bool WaitFor(Predicate predicate, int timeoutMs = 10000)
{
    return QTest::qWaitFor(predicate, timeoutMs);
}

// The pop-up menu that opens next (for a test answering a menu from a timer
// while the code under test waits in it); null when none opened in time.
inline QMenu* WaitForPopupMenu(int timeoutMs = 5000)
{
    QMenu* popup = nullptr;
    const bool opened =
        QTest::qWaitFor([&] { return (popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; },
                        timeoutMs);
    return opened ? popup : nullptr;
}

// Moves the mouse onto `item` of the open `menu` until the menu highlights
// it (a menu passes over the first moves after it opened), as a click there
// then chooses it; false when it did not.
[[nodiscard]] inline bool HoverMenuItem(QMenu* menu, QAction* item, int timeoutMs = 5000)
{
    bool aside = false;
    return QTest::qWaitFor(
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
    return QTest::qWaitFor([&] { return ran; }, timeoutMs);
}
