/*
 * Turns text into a signed 64-bit integer in one pass over its characters, taking off an optional
 * sign first. Text without digits or with any other character gives an empty result.
 */
#include "platform/DecimalInteger.h"

#include <limits>

namespace pellora::platform {

std::optional<std::int64_t> parseDecimalInteger(QStringView text, OnOverflow overflow) {
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // Accumulated toward the negative side, whose range is one wider.
    std::int64_t value = 0;
    bool overflowed = false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const int digit = c.unicode() - u'0';
        // Tests whether value * 10 - digit would pass min without computing it. At value
        // -922337203685477580, digit 8 still fits and reaches min exactly, while digit 9
        // overflows.
        if (overflowed || value < (min + digit) / 10) {
            overflowed = true;
            // Scanning goes on so a later non-digit still rejects the text, even with Saturate.
            continue;
        }
        value = value * 10 - digit;
    }
    if (overflowed || (!negative && value == min)) {
        if (overflow == OnOverflow::Fail) {
            return std::nullopt;
        }
        return negative ? min : max;
    }
    return negative ? value : -value;
}

}  // namespace pellora::platform
