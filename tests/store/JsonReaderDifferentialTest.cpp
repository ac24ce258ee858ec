#include "store/AppGroup.h"
#include "store/JsonReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

// The reader against Qt's JSON parser on damaged documents: group files and small JSON texts
// mutated from a fixed seed. Both must take and refuse the same texts and read the same values,
// except where they are meant to differ; each such difference is listed in `Difference` with
// its reason, and a document that shows one is checked for exactly that. Repeated keys, integers
// beyond 2^53 and numbers beyond a double need no entry: both keep the last value of a key, keep
// 64-bit integers exact and refuse what would be infinite.

namespace pellora {
namespace {

using Kind = JsonReader::Kind;

constexpr int maximumDepth = 512;

enum class Difference {
    // The reader takes a UTF-8 byte-order mark nowhere (the groups file's decoder drops one
    // itself); Qt skips one before the document. Compared without it.
    byteOrderMark,
    // Qt takes only an array or an object as the document; the reader any value, as RFC 8259
    // does. Compared with Qt reading it as the one element of an array.
    topLevelScalar,
    // The reader stops at 512 levels, Qt at 1024.
    depth,
    // Qt keeps an escaped surrogate without its partner in the text; the reader refuses it,
    // since no UTF-8 holds it.
    unpairedSurrogate,
    // Qt takes control characters unescaped inside a string, a backslash before any other byte
    // (standing for that byte as a Latin-1 character) and numbers with no digit before or after
    // the point ("1.", ".5"); RFC 8259 allows none of them. Compared with them written properly.
    laxText,
    // A number too small for a double is zero to the reader; Qt refuses it. Compared with Qt
    // reading a zero there.
    underflow,
    // A string or key that begins with U+FEFF: Qt drops it when it is written as is (it decodes
    // with QString::fromUtf8), and so does the reader today for every string value, however
    // written. Such texts are compared for taking and refusing only.
    leadingFeff,
};
constexpr int differenceCount = 7;

struct Tally {
    int agreedTaken = 0;
    int agreedRefused = 0;
    int groupLists = 0;  // texts read as a list of groups both ways
    int differences[differenceCount] = {};
    void count(Difference d) { ++differences[static_cast<int>(d)]; }
};

// Keys are handed over as UTF-8 bytes; a leading U+FEFF there is part of the key.
QString keyText(QByteArrayView key) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(key);
}

// The document as the reader sees it, walked through its public interface; repeated keys keep
// their last value, as the group model does.
std::optional<QJsonValue> readValue(JsonReader& reader) {
    const std::optional<Kind> kind = reader.peek();
    if (!kind) {
        return std::nullopt;
    }
    switch (*kind) {
        case Kind::null:
            return reader.readNull() ? std::optional<QJsonValue>(QJsonValue::Null) : std::nullopt;
        case Kind::boolean:
            if (const auto value = reader.readBoolean()) {
                return QJsonValue(*value);
            }
            return std::nullopt;
        case Kind::number:
            if (const auto value = reader.readNumber()) {
                return value->isInteger ? QJsonValue(static_cast<qint64>(value->integer))
                                        : QJsonValue(value->real);
            }
            return std::nullopt;
        case Kind::string:
            if (auto value = reader.readString()) {
                return QJsonValue(*value);
            }
            return std::nullopt;
        case Kind::array: {
            QJsonArray array;
            reader.beginArray();
            while (reader.hasNextElement()) {
                const auto element = readValue(reader);
                if (!element) {
                    return std::nullopt;
                }
                array.append(*element);
            }
            return reader.failed() ? std::nullopt : std::optional<QJsonValue>(array);
        }
        case Kind::object: {
            QJsonObject object;
            reader.beginObject();
            while (const auto key = reader.nextKey()) {
                const QString name = keyText(*key);
                const auto value = readValue(reader);
                if (!value) {
                    return std::nullopt;
                }
                object.insert(name, *value);
            }
            return reader.failed() ? std::nullopt : std::optional<QJsonValue>(object);
        }
    }
    return std::nullopt;
}

std::optional<QJsonValue> readerValue(const QByteArray& text) {
    JsonReader reader(text);
    std::optional<QJsonValue> value = readValue(reader);
    if (!value || !reader.atEnd()) {
        return std::nullopt;
    }
    return value;
}

bool refusedBySkipping(const QByteArray& text) {
    JsonReader skipper(text);
    return !(skipper.skipValue() && skipper.atEnd());
}

// Qt's reading; a text that is no array or object is read as the one element of an array.
// `bom` puts back the byte-order mark taken off the text, for Qt to skip.
std::optional<QJsonValue> qtValue(const QByteArray& text, QJsonParseError::ParseError* error,
                                  Tally* tally, bool bom = false) {
    qsizetype start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t' ||
                                   text[start] == '\n' || text[start] == '\r')) {
        ++start;
    }
    const bool container = start < text.size() && (text[start] == '[' || text[start] == '{');
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(
        container ? (bom ? "\xEF\xBB\xBF" + text : text) : '[' + text + ']', &parseError);
    if (error) {
        *error = parseError.error;
    }
    if (parseError.error != QJsonParseError::NoError) {
        return std::nullopt;
    }
    if (container) {
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    }
    if (document.array().size() != 1) {
        return std::nullopt;
    }
    if (tally) {
        tally->count(Difference::topLevelScalar);
    }
    return document.array().first();
}

struct NumberValue {
    bool isInteger = false;
    qint64 integer = 0;
    double real = 0;
};

NumberValue numberOf(const QJsonValue& value) {
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong) {
        return {true, variant.toLongLong(), 0};
    }
    return {false, 0, value.toDouble()};
}

// The same number: integers exactly; an integer and a double when the double is that integer
// (Qt keeps whole doubles such as 4.0 as integers).
bool sameNumber(const QJsonValue& a, const QJsonValue& b) {
    const NumberValue x = numberOf(a);
    const NumberValue y = numberOf(b);
    if (x.isInteger && y.isInteger) {
        return x.integer == y.integer;
    }
    if (!x.isInteger && !y.isInteger) {
        return x.real == y.real;
    }
    const qint64 integer = x.isInteger ? x.integer : y.integer;
    const double real = x.isInteger ? y.real : x.real;
    constexpr double limit = 9223372036854775808.0;
    return real >= -limit && real < limit && static_cast<qint64>(real) == integer &&
           static_cast<double>(static_cast<qint64>(real)) == real;
}

// An empty text when the reader's value equals Qt's, else where they part.
std::string differenceBetween(const QJsonValue& ours, const QJsonValue& qt,
                              const std::string& path = "$") {
    if (ours.type() != qt.type()) {
        return path + ": kinds differ";
    }
    switch (ours.type()) {
        case QJsonValue::Double:
            return sameNumber(ours, qt) ? std::string()
                                        : path + ": " + std::to_string(ours.toDouble()) +
                                              " against " + std::to_string(qt.toDouble());
        case QJsonValue::String: {
            const QString a = ours.toString();
            const QString b = qt.toString();
            if (a == b) {
                return {};
            }
            return path + ": \"" + a.toStdString() + "\" against \"" + b.toStdString() + '"';
        }
        case QJsonValue::Bool:
            return ours.toBool() == qt.toBool() ? std::string() : path + ": Booleans differ";
        case QJsonValue::Array: {
            const QJsonArray a = ours.toArray();
            const QJsonArray b = qt.toArray();
            if (a.size() != b.size()) {
                return path + ": lengths differ";
            }
            for (qsizetype i = 0; i < a.size(); ++i) {
                const std::string inner =
                    differenceBetween(a.at(i), b.at(i), path + '[' + std::to_string(i) + ']');
                if (!inner.empty()) {
                    return inner;
                }
            }
            return {};
        }
        case QJsonValue::Object: {
            const QJsonObject a = ours.toObject();
            const QJsonObject b = qt.toObject();
            if (a.keys() != b.keys()) {
                return path + ": keys differ";
            }
            for (auto it = a.begin(); it != a.end(); ++it) {
                const std::string inner = differenceBetween(it.value(), b.value(it.key()),
                                                            path + '.' + it.key().toStdString());
                if (!inner.empty()) {
                    return inner;
                }
            }
            return {};
        }
        default:
            return {};
    }
}

int depthOf(const QJsonValue& value) {
    int deepest = 0;
    if (value.isArray()) {
        for (const QJsonValue& element : value.toArray()) {
            deepest = std::max(deepest, depthOf(element));
        }
        return deepest + 1;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            deepest = std::max(deepest, depthOf(it.value()));
        }
        return deepest + 1;
    }
    return 0;
}

bool hasUnpairedSurrogate(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (text[i].isSurrogate()) {
            return true;
        }
    }
    return false;
}

bool hasUnpairedSurrogate(const QJsonValue& value) {
    if (value.isString()) {
        return hasUnpairedSurrogate(value.toString());
    }
    if (value.isArray()) {
        for (const QJsonValue& element : value.toArray()) {
            if (hasUnpairedSurrogate(element)) {
                return true;
            }
        }
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (hasUnpairedSurrogate(it.key()) || hasUnpairedSurrogate(it.value())) {
                return true;
            }
        }
    }
    return false;
}

bool isNumberByte(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Rewrites every number and the inside of every string of `text` (scanned as JSON, a string
// from quote to unescaped quote) through the two functions; the rest is kept.
template <typename NumberFn, typename StringFn>
QByteArray rewritten(const QByteArray& text, NumberFn number, StringFn string) {
    QByteArray out;
    qsizetype i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            qsizetype end = i + 1;
            while (end < text.size() && text[end] != '"') {
                end += text[end] == '\\' ? 2 : 1;
            }
            end = std::min(end, text.size());
            out += '"' + string(text.mid(i + 1, end - i - 1));
            if (end < text.size()) {
                out += '"';
            }
            i = end + 1;
        } else if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
            qsizetype end = i;
            while (end < text.size() && isNumberByte(text[end])) {
                ++end;
            }
            out += number(text.mid(i, end - i));
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

bool isDigitAt(const QByteArray& text, qsizetype i) {
    return i >= 0 && i < text.size() && text[i] >= '0' && text[i] <= '9';
}

// As RFC 8259 wants it: numbers with a digit on both sides of the point, control characters in
// strings escaped, a backslash only before a known escape.
QByteArray writtenProperly(const QByteArray& text) {
    auto number = [](QByteArray token) {
        const qsizetype point = token.indexOf('.');
        if (point >= 0 && !isDigitAt(token, point + 1)) {
            token.insert(point + 1, '0');
        }
        if (point >= 0 && !isDigitAt(token, point - 1)) {
            token.insert(point, '0');
        }
        return token;
    };
    auto string = [](const QByteArray& body) {
        auto plain = [](char c) {
            if (static_cast<unsigned char>(c) >= 0x20) {
                return QByteArray(1, c);
            }
            return "\\u00" + QByteArray::number(static_cast<int>(c), 16).rightJustified(2, '0');
        };
        QByteArray out;
        for (qsizetype i = 0; i < body.size(); ++i) {
            if (body[i] != '\\' || i + 1 == body.size()) {
                out += plain(body[i]);
                continue;
            }
            const char escaped = body[++i];
            if (QByteArrayView("\"\\/bfnrtu").contains(escaped)) {
                out += '\\';
                out += escaped;
            } else if (static_cast<unsigned char>(escaped) >= 0x80) {
                out += QString(QChar(static_cast<unsigned char>(escaped))).toUtf8();
            } else {
                out += plain(escaped);
            }
        }
        return out;
    };
    return rewritten(text, number, string);
}

bool hasStringWithLeadingFeff(const QByteArray& text) {
    bool found = false;
    rewritten(
        text, [](const QByteArray& token) { return token; },
        [&found](const QByteArray& body) {
            found =
                found || body.startsWith("\xEF\xBB\xBF") || body.toLower().startsWith("\\ufeff");
            return body;
        });
    return found;
}

// Numbers too small for a double written as zero.
QByteArray underflowAsZero(const QByteArray& text) {
    auto number = [](const QByteArray& token) {
        const std::string digits = token.toStdString();
        errno = 0;
        char* end = nullptr;
        const double value = std::strtod(digits.c_str(), &end);
        const qsizetype mantissaEnd = std::min(digits.find_first_of("eE"), digits.size());
        const bool nonzero =
            digits.substr(0, mantissaEnd).find_first_of("123456789") != std::string::npos;
        if (end == digits.c_str() + digits.size() && value == 0 && nonzero && errno == ERANGE) {
            return QByteArray(token.startsWith('-') ? "-0" : "0");
        }
        return token;
    };
    return rewritten(text, number, [](const QByteArray& body) { return body; });
}

std::string shown(const QByteArray& text) {
    std::string out;
    for (const char c : text.left(400)) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += c;
        } else {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return text.size() > 400 ? out + "..." : out;
}

// Compares the two readers on one text; an empty answer when they agree as meant.
std::string compare(QByteArray text, Tally& tally) {
    const bool bom = text.startsWith("\xEF\xBB\xBF");
    if (bom) {
        if (readerValue(text)) {
            return "the reader takes a byte-order mark";
        }
        tally.count(Difference::byteOrderMark);
        text = text.mid(3);
    }
    QJsonParseError::ParseError qtError = QJsonParseError::NoError;
    const std::optional<QJsonValue> ours = readerValue(text);
    const std::optional<QJsonValue> qt = qtValue(text, &qtError, &tally, bom);
    if (refusedBySkipping(text) == ours.has_value()) {
        return "skipping and reading part";
    }
    if (!ours && !qt) {
        ++tally.agreedRefused;
        return {};
    }
    // The values, when they are meant to be the same.
    auto differenceOf = [&](const QJsonValue& a, const QJsonValue& b) {
        if (hasStringWithLeadingFeff(text)) {
            tally.count(Difference::leadingFeff);
            return std::string();
        }
        return differenceBetween(a, b);
    };
    if (ours && qt) {
        const std::string difference = differenceOf(*ours, *qt);
        if (difference.empty()) {
            ++tally.agreedTaken;
        }
        return difference;
    }
    if (qt) {
        if (depthOf(*qt) > maximumDepth) {
            tally.count(Difference::depth);
            return {};
        }
        if (hasUnpairedSurrogate(*qt)) {
            tally.count(Difference::unpairedSurrogate);
            return {};
        }
        const QByteArray proper = writtenProperly(text);
        if (proper != text) {
            const std::optional<QJsonValue> properly = readerValue(proper);
            if (!properly) {
                return "refused also when written properly: " + shown(proper);
            }
            tally.count(Difference::laxText);
            return differenceOf(*properly, *qt);
        }
        return "only Qt takes it";
    }
    if (qtError == QJsonParseError::IllegalNumber) {
        const QByteArray zeroes = underflowAsZero(text);
        if (zeroes != text) {
            const std::optional<QJsonValue> qtZeroes = qtValue(zeroes, nullptr, nullptr);
            if (!qtZeroes) {
                return "Qt refuses it also with zeroes for the tiny numbers";
            }
            tally.count(Difference::underflow);
            return differenceOf(*ours, *qtZeroes);
        }
    }
    return "only the reader takes it";
}

// The group model on one text: the groups read from it are those read from Qt's document
// element by element, and they write and read back unchanged.
std::string compareGroups(const QByteArray& text, Tally& tally) {
    const std::optional<QList<AppGroup>> groups = AppGroup::decodeList(text);
    if (groups && AppGroup::decodeList(AppGroup::encodeList(*groups)) != groups) {
        return "groups change when written and read back";
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    const QByteArray body = text.startsWith("\xEF\xBB\xBF") ? text.mid(3) : text;
    if (error.error != QJsonParseError::NoError || !document.isArray() || !readerValue(body) ||
        hasStringWithLeadingFeff(body)) {
        return {};
    }
    std::optional<QList<AppGroup>> viaQt = QList<AppGroup>();
    for (const QJsonValue& element : document.array()) {
        std::optional<AppGroup> group = AppGroup::fromJson(element);
        if (!group) {
            viaQt.reset();
            break;
        }
        viaQt->append(std::move(*group));
    }
    if (groups.has_value() != viaQt.has_value()) {
        return groups ? "only the text reads as groups" : "only Qt's document reads as groups";
    }
    if (groups != viaQt) {
        return "the groups differ";
    }
    tally.groupLists += groups ? 1 : 0;
    return {};
}

// Seeds: group files as the program writes them and by hand.
QList<QByteArray> groupFiles() {
    AppGroup full = AppGroup::created(
        QStringLiteral("Tools \"quoted\" \\ back/slash \t\n\x01 caf\u00e9 \U0001F600"),
        QStringLiteral("🔧"),
        {{QStringLiteral("Terminal"), QStringLiteral("org.gnome.Terminal")},
         {QStringLiteral("Files \u20ac"), QStringLiteral("org.gnome.Nautilus")}});
    full.id = QUuid::fromString(u"8fbb5fa3-c398-4c0c-9f8c-f6276e79b9b1");
    full.isPinned = true;
    full.isStandalone = true;
    full.iconName = QStringLiteral("star");
    full.iconStyle = GroupIconStyle::grid;
    full.iconColor = QStringLiteral("#1E90FF");
    full.iconFill = GroupIconFill::gradient;
    full.popupColumns = 9007199254740993;
    full.popupMaxRows = -9223372036854775807 - 1;
    full.popupShowsTitles = false;
    full.popupAnchor = PopupAnchor::dockIcon;
    AppGroup plain = AppGroup::created(
        QStringLiteral("Work and the other things that belong with it"), QStringLiteral("💼"),
        {{QStringLiteral("Text Editor of the Desktop"), QStringLiteral("org.gnome.TextEditor")}});
    plain.id = AppGroup::mostUsedID;
    return {
        AppGroup::encodeList({full, plain}),
        "\xEF\xBB\xBF" + AppGroup::encodeList({plain}),
        R"([
  {
    "id" : "6f9619ff-8b86-d011-b42d-00c04fc964ff", "name" : "W", "emoji" : "\ud83d\udcbc",
    "apps" : [ { "name" : "M", "bundleID" : "a.b", "x" : [ 1, { } ] } ],
    "isPinned" : null, "iconName" : null, "is\u0050inned" : false,
    "popupColumns" : 4.0, "popupMaxRows" : 1e2, "popupShowsTitles" : true,
    "popupColumns" : -0.0, "iconStyle" : "Grid", "iconFill" : 3, "popupAnchor" : "dockCenter"
  }
]
)",
    };
}

// Seeds: small texts and deep nesting.
QList<QByteArray> smallTexts() {
    const QByteArray nested = QByteArray(maximumDepth - 1, '[') + QByteArray(maximumDepth - 1, ']');
    return {
        R"({"a":[1,2.5,-0,1e-3,"x\n",true,false,null],"b":{},"c":{"d":{"e":[[]]}},"c":2})",
        "[9007199254740993, 9223372036854775807, -9223372036854775808, 18446744073709551616, "
        "1.5e300, 4.9e-324, 0.1e+5, 1E-2, 123456789012345678901234567890]",
        R"(["\"\\\/\b\f\n\r\t", "\u00e9\u20AC\ud83d\ude00", "é€😀", "\u0000", ""])",
        R"({"":0, "k\u0065y":"v", "é":"ü"})",
        "\"top\"",
        R"({"long text":"abcdefghijklmnopqrstuvwxyz 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ"})",
        " -12.5e-3 ",
        "{\"deep\":" + nested + "}",
        '[' + nested + ']',
        QByteArray(600, '[') + QByteArray(600, ']'),
        QByteArray("{\"a\":").repeated(520) + "1" + QByteArray(520, '}'),
    };
}

// JSON pieces spliced in.
const QByteArray tokens[] = {
    "\"",
    "\\",
    "\\u",
    "\\ud800",
    "\\udc00",
    "\\ud83d\\ude00",
    "\\uFEFF",
    "\\u0000",
    "{",
    "}",
    "[",
    "]",
    ",",
    ":",
    "null",
    "true",
    "false",
    "0",
    "-0.0",
    "1.",
    ".5",
    "1e400",
    "1e-400",
    "9223372036854775808",
    "4.0",
    "1e2",
    "\"a\":",
    "\t",
    "\n",
    "\xEF\xBB\xBF",
    "\xC0\x80",
    "\xED\xA0\x80",
    "\xF4\x90\x80\x80",
    "\xC3",
    "\x80",
    "\x9F",
    "\xBF",
    "\xE2\x82",
    "\x7F",
    "\x01",
    "[[[[[[[[",
    "]]]]]]]]",
    "{\"id\":",
    "\"popupColumns\":",
    "\"isPinned\":",
};

QByteArray mutated(QByteArray text, const QList<QByteArray>& corpus, std::mt19937& random) {
    auto below = [&](qsizetype n) { return n <= 0 ? qsizetype(0) : qsizetype(random() % n); };
    const int steps = random() % 3 == 0 ? 2 + static_cast<int>(random() % 3) : 1;
    for (int step = 0; step < steps; ++step) {
        const qsizetype at = below(text.size() + 1);
        switch (random() % 7) {
            case 0:  // flip one bit
                if (!text.isEmpty()) {
                    const qsizetype i = below(text.size());
                    text[i] = static_cast<char>(text[i] ^ (1 << (random() % 8)));
                }
                break;
            case 1:  // insert a byte
                text.insert(at, static_cast<char>(random() % 256));
                break;
            case 2:  // delete a few bytes
                text.remove(at, 1 + below(4));
                break;
            case 3:  // insert a token
                text.insert(at, tokens[random() % std::size(tokens)]);
                break;
            case 4:  // replace a few bytes by a token
                text.replace(at, 1 + below(6), tokens[random() % std::size(tokens)]);
                break;
            case 5: {  // splice in a piece of another seed
                const QByteArray& other = corpus[below(corpus.size())];
                const qsizetype from = below(other.size());
                text.insert(at, other.mid(from, 1 + below(40)));
                break;
            }
            default: {  // repeat a piece of itself
                const qsizetype from = below(text.size());
                text.insert(at, text.mid(from, 1 + below(40)));
                break;
            }
        }
    }
    return text;
}

TEST(JsonReaderDifferential, AgreesWithQtOnMutatedDocuments) {
    const QList<QByteArray> files = groupFiles();
    const QList<QByteArray> corpus = files + smallTexts();
    std::mt19937 random(20261219);
    Tally tally;
    int failures = 0;
    auto check = [&](const QByteArray& text) {
        std::string problem = compare(text, tally);
        if (problem.empty()) {
            problem = compareGroups(text, tally);
        }
        if (!problem.empty() && ++failures <= 10) {
            ADD_FAILURE() << problem << "\n  in " << shown(text);
        }
    };
    for (const QByteArray& seed : corpus) {
        check(seed);
    }
    for (int i = 0; i < 4000; ++i) {
        const QList<QByteArray>& from = i % 2 == 0 ? files : corpus;
        check(mutated(from[random() % from.size()], corpus, random));
    }
    EXPECT_EQ(failures, 0);
    // The run reaches both sides and every listed difference, or it checks little.
    EXPECT_GT(tally.agreedTaken, 200);
    EXPECT_GT(tally.agreedRefused, 200);
    EXPECT_GT(tally.groupLists, 100);
    std::string counts;
    for (int d = 0; d < differenceCount; ++d) {
        EXPECT_GT(tally.differences[d], 0) << "difference " << d;
        counts += std::to_string(tally.differences[d]) + ' ';
    }
    RecordProperty("differences", counts);
}

}  // namespace
}  // namespace pellora
