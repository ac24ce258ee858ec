#pragma once

#include "platform/PropertyList.h"

#include "FuzzHome.h"

#include <QTimeZone>

#include <cstdint>
#include <utility>
#include <vector>

namespace pellora::fuzz {

using platform::PropertyList;

// The value as its XML form holds it: dates to the whole second, rounding down.
inline PropertyList asXmlCarries(const PropertyList& value) {
    if (const PropertyList::Array* array = value.toArray()) {
        PropertyList::Array copy;
        for (const PropertyList& item : *array) {
            copy.push_back(asXmlCarries(item));
        }
        return copy;
    }
    if (const PropertyList::Dictionary* dictionary = value.toDictionary()) {
        PropertyList::Dictionary copy;
        for (const auto& [key, item] : *dictionary) {
            copy.emplace(key, asXmlCarries(item));
        }
        return copy;
    }
    if (const std::optional<QDateTime> date = value.toDate()) {
        const qint64 msecs = date->toMSecsSinceEpoch();
        const qint64 floored = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
        return QDateTime::fromMSecsSinceEpoch(floored * 1000, QTimeZone::utc());
    }
    return value;
}

// The values and the containers on the deepest path of a tree, counted without recursion.
inline std::pair<std::int64_t, int> measure(const PropertyList& value) {
    std::int64_t count = 0;
    int deepest = 0;
    std::vector<std::pair<const PropertyList*, int>> pending{{&value, 0}};
    while (!pending.empty()) {
        const auto [next, above] = pending.back();
        pending.pop_back();
        ++count;
        if (const PropertyList::Array* array = next->toArray()) {
            deepest = std::max(deepest, above + 1);
            for (const PropertyList& item : *array) {
                pending.push_back({&item, above + 1});
            }
        } else if (const PropertyList::Dictionary* dictionary = next->toDictionary()) {
            deepest = std::max(deepest, above + 1);
            for (const auto& entry : *dictionary) {
                pending.push_back({&entry.second, above + 1});
            }
        }
    }
    return {count, deepest};
}

inline constexpr std::int64_t kLargestRoundTrip = 50000;

// What parse accepts stays within the limits, and what toXml then writes reads back equal.
inline void checkPropertyList(const QByteArray& bytes) {
    QString error;
    const std::optional<PropertyList> value = PropertyList::parse(bytes, &error);
    if (!value) {
        if (error.isEmpty()) {
            fault("refused without a reason");
        }
        return;
    }
    const auto [count, depth] = measure(*value);
    if (count > PropertyList::maximumNodeCount) {
        fault("more values than the limit");
    }
    if (depth > PropertyList::maximumNestingDepth) {
        fault("nested past the limit");
    }
    // Writing and reading back a value of near the limit takes minutes under the sanitizers,
    // which would leave no time for fuzzing; the unit tests write such values.
    if (count > kLargestRoundTrip) {
        return;
    }
    const std::optional<QByteArray> xml = value->toXml(&error);
    if (!xml) {
        if (error.isEmpty()) {
            fault("not written, without a reason");
        }
        return;  // text or a date that XML cannot carry
    }
    const std::optional<PropertyList> back = PropertyList::parse(*xml, &error);
    if (!back) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(error), xml->constData());
        fault("written XML does not read back");
    }
    if (!(*back == asXmlCarries(*value))) {
        std::fprintf(stderr, "%s\n", xml->constData());
        fault("written XML reads back as another value");
    }
    if (back->toXml() != xml) {
        fault("writing is not stable");
    }
}

}  // namespace pellora::fuzz
