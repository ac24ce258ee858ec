#pragma once

#include <QTest>

namespace pellora::test {

// Turns the event loop until `condition` holds, for at most `patienceMs` (a bound for what never
// happens, not a measure of speed). Returns whether it came to hold, for an ASSERT or EXPECT.
template <class Condition>
bool waitUntil(Condition condition, int patienceMs = 30000) {
    return QTest::qWaitFor(condition, patienceMs);
}

}  // namespace pellora::test
