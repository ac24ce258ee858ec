/*
 * Reads JSON text step by step from a byte buffer, without building a tree. peek tells the kind of
 * the next value from its first character, and the read methods consume that value. Containers are
 * walked by calling beginArray and then hasNextElement, or beginObject and then nextKey, until
 * these report the end, with one value read or skipped in between; containers_ remembers what is
 * open. Malformed text sets failed_, which is never cleared here and makes later calls fail too.
 * atEnd comes last, to confirm that nothing follows the value.
 */
#include "store/JsonReader.h"

#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace pellora {

// Also accepts a real without a fraction, so 1e3 gives 1000 while 2.5 gives nothing. The range is
// tested before the cast because converting a double outside the 64-bit range is undefined; 2^63
// itself is already too large.
std::optional<std::int64_t> JsonReader::Number::exactInteger() const {
    if (isInteger) {
        return integer;
    }
    constexpr double limit = 9223372036854775808.0;  // 2^63
    if (!std::isfinite(real) || real != std::trunc(real) || real <= -limit || real >= limit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(real);
}

namespace {

// Containers that may be open at once: the 512th still opens, the 513th fails.
constexpr std::size_t maximumDepth = 512;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The caller must pass a valid code point, since surrogates are not caught here. U+00E9 takes the
// two-byte branch and becomes C3 A9.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Length of the well-formed UTF-8 sequence at `p` (shortest form, no surrogates, at most
// U+10FFFF), or 0.
int utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
    // The first byte must be readable; continuation checks the bound for the rest. C0 and C1 are
    // in no range below because they could only start overlong forms.
    const unsigned char c = p[0];
    auto continuation = [&](int i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) {
        return continuation(1) ? 2 : 0;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (!continuation(1) || !continuation(2)) {
            return 0;
        }
        if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] > 0x9F)) {
            return 0;  // overlong, or a surrogate
        }
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) {
            return 0;
        }
        if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] > 0x8F)) {
            return 0;  // overlong, or beyond U+10FFFF
        }
        return 4;
    }
    return 0;
}

// Whether a well-formed number that no double holds is too small rather than too large: the
// power of ten of its first significant digit is negative. Out-of-range values lie far from 1 on
// either side, so the sign alone decides.
bool isBelowDoubleRange(const char* p, const char* end) {
    if (*p == '-') {
        ++p;
    }
    // The power is that of the first non-zero digit: 123 gives 2, and 0.001 gives -3. The exponent
    // is added at the end, so 0.001e-400 gives -403 and counts as too small.
    std::int64_t power = 0;
    bool significant = false;
    while (p < end && isDigit(*p)) {
        if (!significant && *p != '0') {
            significant = true;
            power = -1;
        }
        if (significant) {
            ++power;
        }
        ++p;
    }
    if (p < end && *p == '.') {
        ++p;
        const char* fractionStart = p;
        while (p < end && isDigit(*p)) {
            if (!significant && *p != '0') {
                significant = true;
                power = -(p - fractionStart) - 1;
            }
            ++p;
        }
    }
    if (!significant) {
        return true;  // zero
    }
    std::int64_t exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative = p < end && *p == '-';
        if (p < end && (*p == '+' || *p == '-')) {
            ++p;
        }
        for (; p < end && isDigit(*p); ++p) {
            if (exponent < 1'000'000'000'000) {  // far beyond any double; the sum cannot wrap
                exponent = exponent * 10 + (*p - '0');
            }
        }
        if (negative) {
            exponent = -exponent;
        }
    }
    return power + exponent < 0;
}

}  // namespace

// Keeps pointers into the caller's bytes, which must outlive the reader. A null view is replaced
// by an empty range, so the pointer comparisons and subtractions elsewhere need no null check.
JsonReader::JsonReader(QByteArrayView json)
    : position_(json.data()), end_(json.data() + json.size()) {
    if (!position_) {
        position_ = end_ = "";
    }
}

// Returns false so that a caller can record the failure and leave in one statement.
bool JsonReader::fail() {
    failed_ = true;
    return false;
}

void JsonReader::skipWhitespace() {
    while (position_ < end_ &&
           (*position_ == ' ' || *position_ == '\n' || *position_ == '\r' || *position_ == '\t')) {
        ++position_;
    }
}

bool JsonReader::expect(char c) {
    skipWhitespace();
    if (position_ < end_ && *position_ == c) {
        ++position_;
        return true;
    }
    return fail();
}

// Matches only the word's own characters. In [truex] the x is caught by the following
// hasNextElement, which wants a comma or the closing bracket.
bool JsonReader::literal(const char* word) {
    const std::size_t length = std::strlen(word);
    if (static_cast<std::size_t>(end_ - position_) < length ||
        std::memcmp(position_, word, length) != 0) {
        return fail();
    }
    position_ += length;
    return true;
}

// Consumes whitespace only, so it can be repeated. The answer rests on one character: "nope" is
// reported as null and fails once literal compares the whole word.
std::optional<JsonReader::Kind> JsonReader::peek() {
    if (failed_) {
        return std::nullopt;
    }
    skipWhitespace();
    if (position_ == end_) {
        fail();
        return std::nullopt;
    }
    switch (*position_) {
        case 'n':
            return Kind::null;
        case 't':
        case 'f':
            return Kind::boolean;
        case '"':
            return Kind::string;
        case '[':
            return Kind::array;
        case '{':
            return Kind::object;
        default:
            if (*position_ == '-' || isDigit(*position_)) {
                return Kind::number;
            }
            fail();
            return std::nullopt;
    }
}

// False has two meanings: the value is of another kind, which leaves it in place for a different
// read method, or the word was misspelt, which fails the reader. readBoolean, readNumber and
// readString behave the same way with their empty results.
bool JsonReader::readNull() {
    return peek() == Kind::null && literal("null");
}

std::optional<bool> JsonReader::readBoolean() {
    if (peek() != Kind::boolean) {
        return std::nullopt;
    }
    const bool value = *position_ == 't';
    if (!literal(value ? "true" : "false")) {
        return std::nullopt;
    }
    return value;
}

std::optional<JsonReader::Number> JsonReader::readNumber() {
    if (peek() != Kind::number) {
        return std::nullopt;
    }
    return numberHere();
}

// Expects position_ on a minus sign or a digit, as peek has established. The JSON grammar is
// checked by hand first because from_chars alone would also take forms such as "01" or "1.".
std::optional<JsonReader::Number> JsonReader::numberHere() {
    const char* start = position_;
    const char* p = position_;
    bool isInteger = true;
    if (*p == '-') {
        ++p;
    }
    if (p == end_ || !isDigit(*p)) {
        fail();
        return std::nullopt;
    }
    // A leading zero stands alone. For "01" the number ends after the 0, and the leftover 1 fails
    // whatever is expected next.
    if (*p == '0') {
        ++p;
    } else {
        while (p < end_ && isDigit(*p)) {
            ++p;
        }
    }
    if (p < end_ && *p == '.') {
        isInteger = false;
        ++p;
        if (p == end_ || !isDigit(*p)) {
            fail();
            return std::nullopt;
        }
        while (p < end_ && isDigit(*p)) {
            ++p;
        }
    }
    if (p < end_ && (*p == 'e' || *p == 'E')) {
        isInteger = false;
        ++p;
        if (p < end_ && (*p == '+' || *p == '-')) {
            ++p;
        }
        if (p == end_ || !isDigit(*p)) {
            fail();
            return std::nullopt;
        }
        while (p < end_ && isDigit(*p)) {
            ++p;
        }
    }
    position_ = p;

    Number number;
    // An integer that does not fit 64 bits, such as 9223372036854775808, falls through and is read
    // again as a double, losing precision but not failing.
    if (isInteger) {
        std::int64_t value = 0;
        const auto [last, error] = std::from_chars(start, p, value);
        if (error == std::errc() && last == p) {
            number.isInteger = true;
            number.integer = value;
            number.real = static_cast<double>(value);
            return number;
        }
    }
    double value = 0;
    const auto [last, error] = std::from_chars(start, p, value);
    // A range error still puts last at the end of the number, so it passes here and is sorted out
    // below: 1e400 fails, 1e-400 becomes 0 and -1e-400 becomes -0.
    if (last != p || (error != std::errc() && error != std::errc::result_out_of_range)) {
        fail();
        return std::nullopt;
    }
    if (error == std::errc::result_out_of_range) {
        // Too small for a double reads as zero; too large is no number at all.
        if (!isBelowDoubleRange(start, p)) {
            fail();
            return std::nullopt;
        }
        value = *start == '-' ? -0.0 : 0.0;
    }
    number.real = value;
    return number;
}

// Checks and decodes one string. Without escapes, out points straight into the input; with escapes
// it points into scratch_, so it must be used or copied before the next string or key is read.
// ascii tells whether the decoded bytes are all below 0x80.
bool JsonReader::readStringBytes(QByteArrayView& out, bool& ascii) {
    if (!expect('"')) {
        return false;
    }
    const char* start = position_;
    ascii = true;
    bool escaped = false;
    scratch_.clear();
    const char* run = start;  // start of the bytes not yet copied to scratch_
    while (true) {
        // Plain printable ASCII first, the usual case: eight bytes at a time while none of them
        // is a quote, a backslash, a control character or part of a longer sequence.
        while (end_ - position_ >= 8) {
            std::uint64_t word;
            // Copied rather than read through a cast pointer, since position_ can have any
            // alignment.
            std::memcpy(&word, position_, 8);
            constexpr std::uint64_t ones = 0x0101010101010101ULL;
            constexpr std::uint64_t highs = 0x8080808080808080ULL;
            const std::uint64_t quotes = word ^ (ones * '"');
            const std::uint64_t backslashes = word ^ (ones * '\\');
            // A byte is marked by its top bit. Subtracting 0x20 borrows for control characters;
            // the XOR turns a quote or backslash into 0, and subtracting 1 makes that 0xFF; word
            // itself marks bytes from 0x80 up. A borrow can spill into the next byte, but only
            // from one that is already special, so plain text never stops the loop.
            const std::uint64_t special =
                ((word - ones * 0x20) | (quotes - ones) | (backslashes - ones) | word) & highs;
            if (special) {
                break;
            }
            position_ += 8;
        }
        // Finds the exact byte inside the word that stopped the loop above, or goes through the
        // last few bytes that do not fill a word.
        while (position_ < end_) {
            const unsigned char b = static_cast<unsigned char>(*position_);
            if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') {
                break;
            }
            ++position_;
        }
        if (position_ == end_) {
            return fail();
        }
        const unsigned char c = static_cast<unsigned char>(*position_);
        if (c == '"') {
            break;
        }
        // JSON wants control characters inside strings escaped, so a raw line break or tab is an
        // error.
        if (c < 0x20) {
            return fail();
        }
        if (c >= 0x80) {
            ascii = false;
            const int length = utf8SequenceLength(reinterpret_cast<const unsigned char*>(position_),
                                                  reinterpret_cast<const unsigned char*>(end_));
            if (length == 0) {
                return fail();
            }
            position_ += length;
            continue;
        }
        if (c != '\\') {
            ++position_;
            continue;
        }
        escaped = true;
        // Everything since the last escape is copied in one piece, up to but not including the
        // backslash. run is set again once the escape is decoded.
        scratch_.append(run, position_);
        ++position_;
        if (position_ == end_) {
            return fail();
        }
        const char e = *position_++;
        switch (e) {
            case '"':
            case '\\':
            case '/':
                scratch_ += e;
                break;
            case 'b':
                scratch_ += '\b';
                break;
            case 'f':
                scratch_ += '\f';
                break;
            case 'n':
                scratch_ += '\n';
                break;
            case 'r':
                scratch_ += '\r';
                break;
            case 't':
                scratch_ += '\t';
                break;
            case 'u': {
                auto hex4 = [&]() -> int {
                    if (end_ - position_ < 4) {
                        return -1;
                    }
                    int value = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int digit = hexValue(position_[i]);
                        if (digit < 0) {
                            return -1;
                        }
                        value = value * 16 + digit;
                    }
                    position_ += 4;
                    return value;
                };
                const int unit = hex4();
                // A low surrogate is valid only as the second half of a pair, which is consumed
                // together with its high half below.
                if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) {
                    return fail();
                }
                char32_t code = static_cast<char32_t>(unit);
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    if (end_ - position_ < 2 || position_[0] != '\\' || position_[1] != 'u') {
                        return fail();
                    }
                    position_ += 2;
                    const int low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF) {
                        return fail();
                    }
                    // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200,
                    // which is U+1F600. The -1 that hex4 returns for bad digits was already turned
                    // down by the range test on low.
                    code = 0x10000 + ((code - 0xD800) << 10) + static_cast<char32_t>(low - 0xDC00);
                }
                if (code >= 0x80) {
                    ascii = false;
                }
                appendUtf8(scratch_, code);
                break;
            }
            default:
                return fail();
        }
        run = position_;
    }
    // Adds the text after the last escape. Without an escape nothing was copied and scratch_ is
    // still empty.
    if (escaped) {
        scratch_.append(run, position_);
        out = QByteArrayView(scratch_.data(), static_cast<qsizetype>(scratch_.size()));
    } else {
        out = QByteArrayView(start, position_ - start);
    }
    ++position_;  // the closing quote
    return true;
}

std::optional<QString> JsonReader::readString() {
    if (peek() != Kind::string) {
        return std::nullopt;
    }
    return stringHere();
}

std::optional<QString> JsonReader::stringHere() {
    QByteArrayView bytes;
    bool ascii = true;
    if (!readStringBytes(bytes, ascii)) {
        return std::nullopt;
    }
    // ASCII bytes mean the same in Latin-1, so the plain case avoids UTF-8 decoding.
    if (ascii) {
        return QString::fromLatin1(bytes);
    }
    // QString::fromUtf8 drops a leading U+FEFF, which inside a string is text like any other.
    // The bytes were checked above, so the decoder has nothing to replace.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return QString(decoder(bytes));
}

// Consumes one value of whatever kind. An array or object is skipped whole and leaves only its
// kind, so its contents cannot be read afterwards; call beginArray or beginObject instead when
// they matter.
std::optional<JsonReader::Scalar> JsonReader::readScalar() {
    const std::optional<Kind> kind = peek();
    if (!kind) {
        return std::nullopt;
    }
    Scalar scalar;
    scalar.kind = *kind;
    switch (*kind) {
        case Kind::null:
            if (!literal("null")) {
                return std::nullopt;
            }
            break;
        case Kind::boolean:
            scalar.boolean = *position_ == 't';
            if (!literal(scalar.boolean ? "true" : "false")) {
                return std::nullopt;
            }
            break;
        case Kind::number: {
            const auto value = numberHere();
            if (!value) {
                return std::nullopt;
            }
            scalar.number = *value;
            break;
        }
        case Kind::string: {
            auto value = stringHere();
            if (!value) {
                return std::nullopt;
            }
            scalar.string = std::move(*value);
            break;
        }
        case Kind::array:
        case Kind::object:
            if (!skipValue()) {
                return std::nullopt;
            }
            break;
    }
    return scalar;
}

// Skipped text is checked as strictly as text that is read, so a bad escape or an oversized number
// inside it still fails the reader.
bool JsonReader::skipValue() {
    const std::optional<Kind> kind = peek();
    if (!kind) {
        return false;
    }
    switch (*kind) {
        case Kind::null:
            return readNull();
        case Kind::boolean:
            return readBoolean().has_value();
        case Kind::number:
            return readNumber().has_value();
        case Kind::string: {
            QByteArrayView bytes;
            bool ascii = true;
            return readStringBytes(bytes, ascii);
        }
        case Kind::array:
        case Kind::object:
            break;
    }
    // Nested containers are walked without recursion; the depth limit still holds.
    const std::size_t depth = containers_.size();
    if (*kind == Kind::array ? !beginArray() : !beginObject()) {
        return false;
    }
    // Runs until the container opened above has closed. For [1,[2]] the stack grows by one, then
    // by two at the inner bracket, and shrinks back with each closing bracket.
    while (containers_.size() > depth) {
        const bool more = containers_.back().isObject ? nextKey().has_value() : hasNextElement();
        // Tested before more, because a false from hasNextElement or an empty key can mean either
        // a closed container or an error.
        if (failed_) {
            return false;
        }
        if (!more) {
            continue;  // that container closed
        }
        const std::optional<Kind> next = peek();
        if (!next) {
            return false;
        }
        if (*next == Kind::array) {
            beginArray();
        } else if (*next == Kind::object) {
            beginObject();
        } else {
            // Recurses one level at most, since next is neither an array nor an object here.
            skipValue();
        }
        if (failed_) {
            return false;
        }
    }
    return true;
}

bool JsonReader::enter(bool isObject) {
    if (!expect(isObject ? '{' : '[')) {
        return false;
    }
    // Bounds the memory that deeply nested input can make containers_ take.
    if (containers_.size() >= maximumDepth) {
        return fail();
    }
    containers_.push_back({isObject, true});
    return true;
}

bool JsonReader::beginArray() {
    return !failed_ && enter(false);
}

// True means an element should follow, not that one does: for "[1,]" it consumes the comma and
// returns true, and the next peek fails on the bracket. The element must be read or skipped before
// the next call, or the comma is not found.
bool JsonReader::hasNextElement() {
    if (failed_ || containers_.empty() || containers_.back().isObject) {
        return fail();
    }
    skipWhitespace();
    Container& container = containers_.back();
    if (position_ < end_ && *position_ == ']') {
        ++position_;
        containers_.pop_back();
        return false;
    }
    if (!container.first && !expect(',')) {
        return false;
    }
    container.first = false;
    return true;
}

bool JsonReader::beginObject() {
    return !failed_ && enter(true);
}

// Consumes the key and its colon, leaving the reader at the value. The view may point into
// scratch_, so compare or copy it before reading a string value. Repeated keys are handed out each
// time they occur.
std::optional<QByteArrayView> JsonReader::nextKey() {
    if (failed_ || containers_.empty() || !containers_.back().isObject) {
        fail();
        return std::nullopt;
    }
    skipWhitespace();
    Container& container = containers_.back();
    if (position_ < end_ && *position_ == '}') {
        ++position_;
        containers_.pop_back();
        return std::nullopt;
    }
    if (!container.first && !expect(',')) {
        return std::nullopt;
    }
    container.first = false;
    skipWhitespace();
    QByteArrayView key;
    bool ascii = true;
    if (!readStringBytes(key, ascii) || !expect(':')) {
        return std::nullopt;
    }
    return key;
}

// False also after a failure or while a container is open. Text such as "{} x" reads without error
// up to here, and only this call shows the leftover.
bool JsonReader::atEnd() {
    if (failed_ || !containers_.empty()) {
        return false;
    }
    skipWhitespace();
    return position_ == end_;
}

}  // namespace pellora
