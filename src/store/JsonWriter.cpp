/*
 * Builds JSON text straight into out_, one call at a time. Each key, value and opening bracket
 * first goes through separate(), which decides from first_ and afterKey_ whether a comma or a line
 * break is due, and then appends its own text. first_ is a stack with one entry per open
 * container, pushed by the begin methods and popped by close(). Nothing checks the nesting, so the
 * caller must pair begin and end calls and follow each key with one value.
 */
#include "store/JsonWriter.h"

#include <algorithm>
#include <charconv>

namespace pellora {

namespace {

const char hexDigits[] = "0123456789abcdef";

// The escape of an ASCII character, or nothing when it is written as it is.
const char* shortEscape(char16_t c) {
    switch (c) {
        case u'"':
            return "\\\"";
        case u'\\':
            return "\\\\";
        case u'\n':
            return "\\n";
        case u'\r':
            return "\\r";
        case u'\t':
            return "\\t";
        case u'\b':
            return "\\b";
        case u'\f':
            return "\\f";
        default:
            return nullptr;
    }
}

}  // namespace

JsonWriter::JsonWriter(qsizetype expectedSize, Style style) : pretty_(style == Style::pretty) {
    out_.reserve(expectedSize);
}

void JsonWriter::newLine(size_t depth) {
    out_.append('\n');
    out_.append(QByteArray(qsizetype(depth * 2), ' '));
}

void JsonWriter::separate() {
    // A key has already placed the comma and indent for its member, so its value uses up the flag
    // and adds nothing. For two members a and b, key(a) writes no comma, its value skips, and
    // key(b) writes the comma.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // With no container open, a top-level value gets neither comma nor line break.
    if (!first_.empty()) {
        if (!first_.back()) {
            out_.append(',');
        }
        first_.back() = false;
        if (pretty_) {
            newLine(first_.size());
        }
    }
}

void JsonWriter::close(char bracket) {
    // An empty container stays on its line: "[]", "{}".
    if (pretty_ && !first_.back()) {
        newLine(first_.size() - 1);
    }
    out_.append(bracket);
    first_.pop_back();
}

void JsonWriter::beginArray() {
    // Runs before the push, so that the comma and the first flag belong to the enclosing
    // container, not to the new one.
    separate();
    out_.append('[');
    first_.push_back(true);
}

void JsonWriter::endArray() {
    close(']');
}

void JsonWriter::beginObject() {
    separate();
    out_.append('{');
    first_.push_back(true);
}

void JsonWriter::endObject() {
    close('}');
}

void JsonWriter::key(QLatin1String name) {
    separate();
    appendLatin1String(name);
    out_.append(pretty_ ? ": " : ":");
    afterKey_ = true;
}

void JsonWriter::key(const QString& name) {
    separate();
    appendString(name);
    out_.append(pretty_ ? ": " : ":");
    afterKey_ = true;
}

void JsonWriter::value(const QString& text) {
    separate();
    appendString(text);
}

void JsonWriter::value(QLatin1String text) {
    separate();
    appendLatin1String(text);
}

void JsonWriter::value(bool flag) {
    separate();
    out_.append(flag ? "true" : "false");
}

void JsonWriter::value(std::int64_t number) {
    separate();
    // The longest value, -9223372036854775808, takes 20 characters. to_chars writes no terminating
    // null, so the length comes from result.ptr.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    out_.append(digits, result.ptr - digits);
}

void JsonWriter::null() {
    separate();
    out_.append("null");
}

void JsonWriter::appendLatin1String(QLatin1String text) {
    const qsizetype old = out_.size();
    // Grows to the worst case, six bytes per character plus two quotes, so the loop can write
    // through a raw pointer without checks; the last resize trims the rest. The pointer is taken
    // after the resize, which may move the buffer.
    out_.resize(old + text.size() * 6 + 2);
    char* d = out_.data() + old;
    *d++ = '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            *d++ = ch;
        } else if (c >= 0x80) {
            *d++ = static_cast<char>(0xC0 | (c >> 6));
            *d++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (const char* escape = shortEscape(c)) {
            *d++ = escape[0];
            *d++ = escape[1];
        } else {
            const char unicode[] = {'\\', 'u', '0', '0', hexDigits[c >> 4], hexDigits[c & 0xF]};
            d = std::copy(unicode, unicode + sizeof unicode, d);
        }
    }
    *d++ = '"';
    out_.resize(d - out_.data());
}

void JsonWriter::appendString(const QString& text) {
    // At most six bytes per UTF-16 unit (a control character's \u escape), and the quotes.
    const qsizetype old = out_.size();
    out_.resize(old + text.size() * 6 + 2);
    char* d = out_.data() + old;
    *d++ = '"';
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* end = p + text.size();
    while (p < end) {
        const char16_t c = *p++;
        if (c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\') {
            *d++ = static_cast<char>(c);
            continue;
        }
        // Only quotes, backslashes and control characters get this far among the ASCII units.
        if (c < 0x80) {
            if (const char* escape = shortEscape(c)) {
                *d++ = escape[0];
                *d++ = escape[1];
            } else if (c < 0x20) {
                const char escape[] = {'\\', 'u', '0', '0', hexDigits[c >> 4], hexDigits[c & 0xF]};
                d = std::copy(escape, escape + sizeof escape, d);
            } else {
                *d++ = static_cast<char>(c);
            }
            continue;
        }
        char32_t code = c;
        // A high surrogate followed by a low one joins into one code point, and the low one is
        // consumed here: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The pair takes four
        // bytes, well within the space reserved for two units.
        if (c >= 0xD800 && c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
            code = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            code = 0xFFFD;  // an unpaired surrogate has no UTF-8 form
        }
        if (code < 0x800) {
            *d++ = static_cast<char>(0xC0 | (code >> 6));
            *d++ = static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            *d++ = static_cast<char>(0xE0 | (code >> 12));
            *d++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *d++ = static_cast<char>(0x80 | (code & 0x3F));
        } else {
            *d++ = static_cast<char>(0xF0 | (code >> 18));
            *d++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            *d++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *d++ = static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    *d++ = '"';
    out_.resize(d - out_.data());
}

}  // namespace pellora
