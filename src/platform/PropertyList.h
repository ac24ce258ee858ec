#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace pellora::platform {

// One property-list value: a dictionary, array, string, signed 64-bit integer, real, Boolean,
// date or data. Read from XML or binary property lists, written as XML.
class PropertyList {
public:
    enum class Kind { Dictionary, Array, String, Integer, Real, Boolean, Date, Data };

    // Deepest nesting of dictionaries and arrays that is read or written.
    static constexpr int maximumNestingDepth = 512;
    // Most values one document is read into, a shared part of a binary list counted wherever
    // it is used: far more than any preferences file or Info.plist holds.
    static constexpr int maximumNodeCount = 2'000'000;
    using Dictionary = std::map<QString, PropertyList>;
    using Array = std::vector<PropertyList>;

    PropertyList();  // an empty dictionary
    PropertyList(Dictionary value);
    PropertyList(Array value);
    PropertyList(const QString& value);
    PropertyList(const char* value);  // UTF-8 text; keeps literals from turning into Booleans
    PropertyList(long value);
    PropertyList(long long value);
    PropertyList(int value);
    PropertyList(double value);
    PropertyList(bool value);
    PropertyList(const QDateTime& value);
    PropertyList(const QByteArray& value);

    Kind kind() const { return Kind(value_.index()); }
    bool isDictionary() const { return kind() == Kind::Dictionary; }

    // Each reads the value only when it is of that kind.
    std::optional<QString> toString() const;
    std::optional<std::int64_t> toInteger() const;
    std::optional<double> toReal() const;
    std::optional<bool> toBoolean() const;
    std::optional<QDateTime> toDate() const;
    std::optional<QByteArray> toData() const;
    const Dictionary* toDictionary() const;
    const Array* toArray() const;
    // For building in place; nullptr when of another kind.
    Dictionary* dictionary();
    Array* array();

    // A dictionary's entry, or nullptr when absent or not a dictionary.
    const PropertyList* value(const QString& key) const;

    // Same kind and same value (reals: NaN equals NaN; dates: the same instant).
    bool operator==(const PropertyList& other) const;
    bool operator!=(const PropertyList& other) const { return !(*this == other); }

    // Reads an XML or binary property list. A malformed one gives nothing and, when `error` is
    // given, a description; so does one nested more deeply than maximumNestingDepth or holding
    // more than maximumNodeCount values.
    static std::optional<PropertyList> parse(const QByteArray& bytes, QString* error = nullptr);
    // Only a regular file of at most maximumFileSize bytes is read.
    static std::optional<PropertyList> readFile(const QString& path, QString* error = nullptr);
    static constexpr qint64 maximumFileSize = 64 * 1024 * 1024;

    // Writes this value as an XML property list. Text that XML cannot carry (control characters
    // other than tab and line breaks, U+FFFE and U+FFFF, unpaired surrogates) is refused, not
    // written; so are invalid dates, dates the format cannot hold (more than 2^31 seconds from
    // 2001-01-01), nesting deeper than maximumNestingDepth and a document larger than
    // maximumFileSize, which could not be read back. Dates are written to the
    // whole second.
    std::optional<QByteArray> toXml(QString* error = nullptr) const;

private:
    // In the order of Kind. One alternative at a time keeps a value small: a document may hold
    // millions of them.
    std::variant<Dictionary, Array, QString, std::int64_t, double, bool, QDateTime, QByteArray>
        value_;
};

}  // namespace pellora::platform
