// Waiting in GoogleTest tests. Qt's QTRY_* macros report a time-out through
// Qt Test, which GoogleTest never sees; wait with these and assert the result:
//   ASSERT_TRUE(WaitFor([&] { return spy.size() == 1; }));
#pragma once
#include <QTest>

template <typename Predicate>
[[nodiscard]] bool WaitFor(Predicate predicate, int timeoutMs = 10000)
{
    return QTest::qWaitFor(predicate, timeoutMs);
}
