#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellora {

// A strict, single-pass reader of JSON text (RFC 8259): UTF-8 only, no trailing commas, no
// comments, unpaired surrogate escapes refused, at most 512 levels deep. The caller walks the
// values in order; the first malformed byte fails the reader for good, and every later call
// then fails too. Much faster than building a document first, for the large groups file.
class JsonReader {
public:
    enum class Kind { null, boolean, number, string, array, object };

    // A number as written: an integer literal that fits in 64 bits keeps its exact value;
    // everything else is the nearest double.
    struct Number {
        bool isInteger = false;
        std::int64_t integer = 0;
        double real = 0;

        // A signed 64-bit integer: an integer literal in range, or a number with no fraction in
        // range (4.0 and 1e2 count, 4.5 and 1e30 do not). A number that is no 64-bit literal is
        // judged by its nearest double, and -2^63 is also the nearest double of integers below
        // the range, so it counts only when written as that integer.
        std::optional<std::int64_t> exactInteger() const;
    };

    // A value read whole, with arrays and objects only noted by their kind.
    struct Scalar {
        Kind kind = Kind::null;
        bool boolean = false;
        Number number;
        QString string;
    };

    explicit JsonReader(QByteArrayView json);

    bool failed() const { return failed_; }

    // The kind of the next value, without reading it.
    std::optional<Kind> peek();

    bool readNull();
    std::optional<bool> readBoolean();
    std::optional<Number> readNumber();
    std::optional<QString> readString();
    // The next value: read whole when it is no array or object, else skipped.
    std::optional<Scalar> readScalar();
    // Reads past the next value, whatever it holds.
    bool skipValue();

    // Arrays: beginArray(), then hasNextElement() before each element; it consumes the
    // closing bracket and answers false at the end (check failed() to tell an error).
    bool beginArray();
    bool hasNextElement();

    // Objects: beginObject(), then nextKey() before each value; nothing at the closing brace
    // (or on an error). The key's UTF-8 bytes stay valid until the next call.
    bool beginObject();
    std::optional<QByteArrayView> nextKey();

    // True when only white space is left; the reader must not have failed.
    bool atEnd();

private:
    struct Container {
        bool isObject;
        bool first;
    };

    bool fail();
    void skipWhitespace();
    bool expect(char c);
    bool literal(const char* word);
    bool enter(bool isObject);
    // At the first character of a number or string, white space already skipped.
    std::optional<Number> numberHere();
    std::optional<QString> stringHere();
    // Reads a string's bytes into `out` as UTF-8 (escapes decoded); `ascii` tells whether
    // every byte is below 0x80. Without escapes the bytes are a view of the input.
    bool readStringBytes(QByteArrayView& out, bool& ascii);

    const char* position_;
    const char* end_;
    bool failed_ = false;
    std::vector<Container> containers_;
    std::string scratch_;
};

}  // namespace pellora
