#pragma once

#include <QDeadlineTimer>
#include <QTest>

namespace pellora::test {

// Turns the event loop until `condition` holds, for at most `patienceMs` (a bound for what never
// happens, not a measure of speed). Returns whether it came to hold.
template <class Condition>
bool waitUntil(Condition condition, int patienceMs = 30000) {
    QDeadlineTimer deadline(patienceMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return condition();
        }
        QTest::qWait(10);
    }
    return true;
}

}  // namespace pellora::test
