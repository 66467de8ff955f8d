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
