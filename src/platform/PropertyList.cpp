/*
 * Reads property lists in XML or binary form into PropertyList values and writes them as XML
 * through libplist. parse() picks the reader by the leading bytes; readFile() loads a bounded
 * regular file and passes its bytes to parse(). Both readers keep open containers on a stack of
 * their own and apply the same limits on nesting and number of values. toXml() has XmlWriter build
 * a libplist tree, which is then serialised and copied. Failures give an empty optional and, when
 * the caller passed an error pointer, a message.
 */
#include "platform/PropertyList.h"

#include "platform/DecimalInteger.h"

#include <QFile>
#include <QStringDecoder>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <plist/plist.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellora::platform {

namespace {

// Property-list dates count seconds from 2001-01-01T00:00:00Z.
constexpr qint64 kReferenceDateMSecs = 978307200000;

// Rounds to whole milliseconds: 1.5 seconds becomes 978307200000 + 1500. The seconds must be
// finite and of moderate size for llround(); describe() has checked that before scalar() calls
// this.
QDateTime dateFromReferenceSeconds(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(kReferenceDateMSecs + std::llround(seconds * 1000.0),
                                          QTimeZone::utc());
}

// The error pointer may be null, and the message is then dropped.
bool fail(QString* error, const QString& message) {
    if (error) {
        *error = message;
    }
    return false;
}

// --- Reading XML -----------------------------------------------------------------------------
//
// libplist 2.2's XML reader accepts too much: "<integer>abc</integer>" reads as 0, an integer
// beyond 64 bits wraps, a key without a value vanishes, and deep nesting overflows its stack.
// So XML is read here, over Qt's XML parser, strictly and without recursion.

std::optional<std::int64_t> parseInteger(QStringView text) {
    // Blanks are trimmed here because parseDecimalInteger() refuses them. Its default of failing
    // on overflow turns 9223372036854775808 into an error rather than the largest integer.
    return parseDecimalInteger(text.trimmed());
}

std::optional<double> parseReal(QStringView text) {
    const QString trimmed = text.trimmed().toString().toLower();
    if (trimmed == QLatin1String("nan")) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    for (const char* name : {"inf", "infinity"}) {
        const QLatin1String word(name);
        if (trimmed == word || trimmed == QLatin1Char('+') + word) {
            return std::numeric_limits<double>::infinity();
        }
        if (trimmed == QLatin1Char('-') + word) {
            return -std::numeric_limits<double>::infinity();
        }
    }
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || trimmed.isEmpty()) {
        return std::nullopt;
    }
    return value;
}

// "YYYY-MM-DDTHH:MM:SSZ", always in UTC.
std::optional<QDateTime> parseDate(QStringView text) {
    text = text.trimmed();
    static const char kPattern[] = "dddd-dd-ddTdd:dd:ddZ";
    // sizeof counts the terminating zero, so the text must have exactly 20 characters. The loop
    // below can then index the pattern and the text together.
    if (text.size() != qsizetype(sizeof(kPattern) - 1)) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= u'0' && text[i] <= u'9';
        // Only ASCII digits count as digits; those of other scripts are refused here.
        if (kPattern[i] == 'd' ? !digit : text[i] != QLatin1Char(kPattern[i])) {
            return std::nullopt;
        }
    }
    auto number = [&](int from, int length) { return text.mid(from, length).toInt(); };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    // The pattern checks the shape alone. A text such as "2001-13-01T00:00:00Z" passes it and is
    // refused here for its month.
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return QDateTime(date, time, QTimeZone::utc());
}

std::optional<QByteArray> parseData(QStringView text) {
    QByteArray base64;
    base64.reserve(text.size());
    // Line breaks and indentation are dropped first, because the strict decoding below would stop
    // at them.
    for (QChar c : text) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
            continue;
        }
        // Must come before the narrowing to char, which keeps the low byte alone: U+0141 would
        // turn into 0x41, a valid base64 "A".
        if (c.unicode() > 0x7F) {
            return std::nullopt;
        }
        base64.append(char(c.unicode()));
    }
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return *decoded;
}

// Builds the value from the parser's tokens. Open containers wait on stack_, each finished value
// goes through add() to the innermost one or to root_, and the first problem ends the loop. An
// instance is good for one read, since read() moves the result out.
class XmlReader {
public:
    explicit XmlReader(const QByteArray& bytes) : xml_(bytes) {}

    std::optional<PropertyList> read(QString* error) {
        while (!xml_.atEnd() && problem_.isEmpty()) {
            switch (xml_.readNext()) {
                case QXmlStreamReader::StartElement:
                    startElement();
                    break;
                case QXmlStreamReader::EndElement:
                    endElement();
                    break;
                case QXmlStreamReader::Characters:
                    // The text of scalar values is consumed by elementText(), so characters
                    // arriving here stand between elements, where only indentation is expected.
                    if (!xml_.isWhitespace()) {
                        setProblem(QStringLiteral("text outside of a value"));
                    }
                    break;
                case QXmlStreamReader::EntityReference:
                    setProblem(QStringLiteral("an undeclared entity"));
                    break;
                default:
                    break;
            }
        }
        // A problem found by this class takes precedence; the parser's own error is reported when
        // there is none.
        if (problem_.isEmpty() && xml_.hasError()) {
            problem_ = xml_.errorString();
        }
        // Past this check root_ holds a value, so a successful read never returns an empty
        // optional.
        if (problem_.isEmpty() && !(closedPlist_ && root_)) {
            problem_ = QStringLiteral("the document ends before its value is complete");
        }
        if (!problem_.isEmpty()) {
            fail(error, QStringLiteral("Not a valid XML property list (line %1, column %2): %3")
                            .arg(xml_.lineNumber())
                            .arg(xml_.columnNumber())
                            .arg(problem_));
            return std::nullopt;
        }
        return std::move(root_);
    }

private:
    // A dictionary or array still being filled. It joins its parent when its end tag arrives.
    struct Container {
        PropertyList value;
        std::optional<QString> key;  // a dictionary's key still waiting for its value
    };

    void setProblem(const QString& problem) {
        // The first problem is kept, as later ones may merely follow from it.
        if (problem_.isEmpty()) {
            problem_ = problem;
        }
    }

    // Handles a whole scalar element at once, end tag included, but only opens a container. That
    // is why endElement() meets the end tags of plist, dict and array and no others.
    void startElement() {
        const QStringView name = xml_.name();
        if (!openedPlist_) {
            if (name != u"plist") {
                return setProblem(
                    QStringLiteral("the root element is <%1>, not <plist>").arg(name.toString()));
            }
            openedPlist_ = true;
            return;
        }
        if (closedPlist_) {
            return setProblem(QStringLiteral("content after </plist>"));
        }
        if (name == u"key") {
            // Refuses a key at the top level, inside an array, or directly after another key that
            // has no value yet.
            if (stack_.empty() || !stack_.back().value.isDictionary() || stack_.back().key) {
                return setProblem(QStringLiteral("a <key> where a value belongs"));
            }
            QString key = elementText();
            if (problem_.isEmpty()) {
                stack_.back().key = std::move(key);
            }
            return;
        }
        if (name == u"dict" || name == u"array") {
            // The stack size is the number of containers already open, so this one may be the last
            // allowed level but not one beyond it. Scalars do not add a level.
            if (int(stack_.size()) >= PropertyList::maximumNestingDepth) {
                return setProblem(QStringLiteral("nested more deeply than %1 levels")
                                      .arg(PropertyList::maximumNestingDepth));
            }
            // canTakeValue() has recorded the problem already, so returning is enough to end the
            // read.
            if (!canTakeValue()) {
                return;
            }
            stack_.push_back(Container{name == u"dict" ? PropertyList(PropertyList::Dictionary{})
                                                       : PropertyList(PropertyList::Array{}),
                                       std::nullopt});
            return;
        }
        if (!canTakeValue()) {
            return;
        }
        // Copied because name is a view of the reader's current token, and elementText() moves the
        // reader on.
        const QString element = name.toString();
        const QString text = elementText();
        if (!problem_.isEmpty()) {
            return;
        }
        std::optional<PropertyList> value;
        if (element == QLatin1String("string")) {
            value = PropertyList(text);
        } else if (element == QLatin1String("integer")) {
            if (auto number = parseInteger(text)) {
                value = PropertyList(static_cast<long long>(*number));
            }
        } else if (element == QLatin1String("real")) {
            if (auto number = parseReal(text)) {
                value = PropertyList(*number);
            }
        } else if (element == QLatin1String("true") || element == QLatin1String("false")) {
            // The boolean lies in the element's name, so any text inside is an error.
            if (text.trimmed().isEmpty()) {
                value = PropertyList(element == QLatin1String("true"));
            }
        } else if (element == QLatin1String("date")) {
            if (auto date = parseDate(text)) {
                value = PropertyList(*date);
            }
        } else if (element == QLatin1String("data")) {
            if (auto data = parseData(text)) {
                value = PropertyList(*data);
            }
        } else {
            return setProblem(QStringLiteral("unknown element <%1>").arg(element));
        }
        // Still empty when the text did not suit the element, such as "abc" in an integer. The
        // message quotes at most 40 characters of it.
        if (!value) {
            return setProblem(QStringLiteral("<%1> holds \"%2\"").arg(element, text.left(40)));
        }
        add(std::move(*value));
    }

    void endElement() {
        const QStringView name = xml_.name();
        if (name == u"plist") {
            // Also catches a plist element with nothing in it, where root_ was never set.
            if (!stack_.empty() || !root_) {
                return setProblem(QStringLiteral("</plist> before its value is complete"));
            }
            closedPlist_ = true;
            return;
        }
        // The parser has matched the tag, so this closes the innermost container.
        if (stack_.back().key) {
            return setProblem(QStringLiteral("a <key> without a value"));
        }
        // Taken out before the pop destroys the entry. After the pop, add() sees the parent as the
        // innermost container, or an empty stack when this was the top value.
        PropertyList done = std::move(stack_.back().value);
        stack_.pop_back();
        add(std::move(done));
    }

    // Whether a value may start here: inside <plist> before its one value, in an array, or in
    // a dictionary after a key.
    bool canTakeValue() {
        if (stack_.empty()) {
            if (root_) {
                setProblem(QStringLiteral("more than one value in <plist>"));
                return false;
            }
            return true;
        }
        if (stack_.back().value.isDictionary() && !stack_.back().key) {
            setProblem(QStringLiteral("a value without a <key>"));
            return false;
        }
        return true;
    }

    // Expects that canTakeValue() agreed when the value started, so a dictionary parent has its
    // key. Containers count as values too, on closing: an array of three integers makes four. Keys
    // are not counted.
    void add(PropertyList value) {
        if (++values_ > PropertyList::maximumNodeCount) {
            return setProblem(
                QStringLiteral("more than %1 values").arg(PropertyList::maximumNodeCount));
        }
        if (stack_.empty()) {
            root_ = std::move(value);
            return;
        }
        Container& parent = stack_.back();
        // A repeated key replaces the earlier value, though both count towards the limit. Clearing
        // the key afterwards makes the next value need one of its own.
        if (PropertyList::Dictionary* dictionary = parent.value.dictionary()) {
            (*dictionary)[*parent.key] = std::move(value);
            parent.key.reset();
        } else {
            parent.value.array()->push_back(std::move(value));
        }
    }

    QString elementText() {
        // Reads on past the end tag. A child element inside a scalar becomes a parser error, which
        // is recorded below rather than having its text merged in.
        QString text = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml_.hasError()) {
            setProblem(xml_.errorString());
        }
        return text;
    }

    QXmlStreamReader xml_;
    // Innermost container last; empty before the top value starts and after it is complete.
    std::vector<Container> stack_;
    std::optional<PropertyList> root_;
    bool openedPlist_ = false;
    bool closedPlist_ = false;
    int values_ = 0;
    QString problem_;
};

// --- Reading binary --------------------------------------------------------------------------
//
// Read here rather than by libplist, which recurses once per level of nesting and expands every
// shared reference in full. Two passes, neither recursive: the first checks each object the top
// one reaches, once, and from its children's results its height and the number of values it
// expands to, refusing cycles and anything beyond the limits; only then is the value built, with
// shared objects copied wherever they are referenced.

class BinaryReader {
public:
    // Keeps a pointer into the bytes and no copy, so the array must outlive the reader.
    explicit BinaryReader(const QByteArray& bytes)
        : bytes_(reinterpret_cast<const unsigned char*>(bytes.constData())),
          size_(std::uint64_t(bytes.size())) {}

    std::optional<PropertyList> read(QString* error) {
        std::optional<PropertyList> value;
        // The order is a precondition: check() relies on the sizes from readTrailer(), and build()
        // relies on check() for the absence of cycles, for keys that are text and for the bounded
        // size of the result.
        if (readTrailer() && check()) {
            value = build();
        }
        if (!value) {
            fail(error, QStringLiteral("Not a valid binary property list: ") + problem_);
        }
        return value;
    }

private:
    enum class Type { Boolean, Integer, Real, Date, Data, Ascii, Utf16, Array, Dictionary };

    // What describe() found out about one object. For integers, reals, dates and booleans count
    // stays 0, and low gives the size or the value.
    struct Object {
        Type type = Type::Boolean;
        int low = 0;              // the marker's low nibble
        std::uint64_t start = 0;  // offset of the contents (for a container, its references)
        std::uint64_t count = 0;  // bytes, code units or entries
        bool isContainer() const { return type == Type::Array || type == Type::Dictionary; }
        bool isText() const { return type == Type::Ascii || type == Type::Utf16; }
    };

    // What the check learnt of one object. Values stay within 32 and 16 bits: the walk stops
    // as soon as either passes its limit.
    struct Seen {
        // Counts the object itself and all below it, with a shared part counted at each use.
        std::uint32_t values = 0;
        // 0 for a scalar and 1 for an empty container.
        std::uint16_t height = 0;
        std::uint8_t state = kNew;
        bool isText = false;
    };
    // kNew is not reached yet, kOpen is a container now on the stack of check(), and kDone has
    // final results. Meeting kOpen again means a cycle.
    enum : std::uint8_t { kNew, kOpen, kDone };
    // These limits are what lets check() narrow its totals to the fields of Seen without losing
    // bits.
    static_assert(PropertyList::maximumNodeCount < std::numeric_limits<std::uint32_t>::max());
    static_assert(PropertyList::maximumNestingDepth < std::numeric_limits<std::uint16_t>::max());

    bool setProblem(const QString& problem) {
        problem_ = problem;
        return false;
    }

    // Reads a big-endian number of up to 8 bytes: 01 02 gives 258. It does no bounds check, so the
    // caller must have made sure that the range lies within the file.
    std::uint64_t readNumber(std::uint64_t offset, int length) const {
        std::uint64_t value = 0;
        for (int i = 0; i < length; ++i) {
            value = (value << 8) | bytes_[offset + i];
        }
        return value;
    }

    // The index must be below referenceCount(). The returned object number comes straight from the
    // file and still has to be compared with objectCount_.
    std::uint64_t reference(const Object& container, std::uint64_t index) const {
        return readNumber(container.start + index * std::uint64_t(referenceSize_), referenceSize_);
    }

    // A container's references: an array's elements, a dictionary's keys and then its values.
    static std::uint64_t referenceCount(const Object& container) {
        return container.type == Type::Dictionary ? container.count * 2 : container.count;
    }

    bool readTrailer() {
        constexpr std::uint64_t kHeader = 8;
        constexpr std::uint64_t kTrailer = 32;
        // Keeps the subtraction below from wrapping and every trailer offset inside the bytes.
        if (size_ < kHeader + kTrailer + 1) {
            return setProblem(QStringLiteral("too short"));
        }
        // The trailer is read from the end of the file: the two widths are single bytes, followed
        // by three 8-byte numbers.
        const std::uint64_t trailer = size_ - kTrailer;
        offsetSize_ = bytes_[trailer + 6];
        referenceSize_ = bytes_[trailer + 7];
        objectCount_ = readNumber(trailer + 8, 8);
        topObject_ = readNumber(trailer + 16, 8);
        tableOffset_ = readNumber(trailer + 24, 8);
        // The order of the tests matters. The last one divides by offsetSize_ and subtracts
        // tableOffset_ from trailer, which needs the earlier tests to have passed. Dividing also
        // avoids a product that could wrap: a table area of 100 bytes with 2-byte offsets holds at
        // most 50 objects.
        if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8 ||
            objectCount_ == 0 || topObject_ >= objectCount_ || tableOffset_ <= kHeader ||
            tableOffset_ >= trailer || objectCount_ > (trailer - tableOffset_) / offsetSize_) {
            return setProblem(QStringLiteral("its trailer does not fit the file"));
        }
        // Every value and every key can be an object of its own, and nothing more is needed.
        if (objectCount_ > 2 * std::uint64_t(PropertyList::maximumNodeCount) + 1) {
            return setProblem(QStringLiteral("more objects than %1 values can use")
                                  .arg(PropertyList::maximumNodeCount));
        }
        return true;
    }

    // The length of text, data or a container whose marker is at `offset` with `low` as its
    // low nibble, and where its contents start. False when the length runs past `room`.
    bool readLength(std::uint64_t offset, std::uint64_t room, int low, std::uint64_t* count,
                    std::uint64_t* start) const {
        // A low nibble below 15 is the length itself. With 15, an integer object holding the
        // length comes next: for the bytes 5F 10 14 the length is 20 and the contents start at
        // offset + 3.
        if (low != 0x0F) {
            *count = std::uint64_t(low);
            *start = offset + 1;
            return true;
        }
        // room is tested first, so the byte after the marker is read only when there is one. The
        // length may take 1, 2, 4 or 8 bytes.
        if (room < 2 || (bytes_[offset + 1] >> 4) != 0x1 || (bytes_[offset + 1] & 0x0F) > 3) {
            return false;
        }
        const int length = 1 << (bytes_[offset + 1] & 0x0F);
        if (room < std::uint64_t(2 + length)) {
            return false;
        }
        *count = readNumber(offset + 2, length);
        *start = offset + 2 + std::uint64_t(length);
        return true;
    }

    // Where the object lies, checked to fit the file and to hold a value ours can.
    bool describe(std::uint64_t object, Object* info) {
        if (object >= objectCount_) {
            return setProblem(QStringLiteral("a reference to a missing object"));
        }
        // The object number was checked above and readTrailer() made the whole table fit, so this
        // entry lies inside the file.
        const std::uint64_t offset = readNumber(tableOffset_ + object * offsetSize_, offsetSize_);
        // The offset must fall after the 8-byte header and before the table. This leaves room at 1
        // or more, so the marker can be read.
        if (offset < 8 || offset >= tableOffset_) {
            return setProblem(QStringLiteral("an object outside the object area"));
        }
        const std::uint64_t room = tableOffset_ - offset;  // bytes up to the offset table
        const int marker = bytes_[offset];
        const int type = marker >> 4;
        const int low = marker & 0x0F;
        info->low = low;
        info->start = offset + 1;
        switch (type) {
            case 0x0:
                if (low != 0x8 && low != 0x9) {
                    return setProblem(QStringLiteral("a null or fill value, which no kind holds"));
                }
                info->type = Type::Boolean;
                return true;
            case 0x1:  // integer of 2^low bytes
                // The marker counts as well: with low 3, the object needs 1 + 8 bytes of room.
                if (low > 4 || room < 1 + (1u << low)) {
                    return setProblem(QStringLiteral("an integer of unknown size"));
                }
                if (low == 4) {
                    // 128 bits fit in 64 only when the upper half extends the lower half's sign.
                    const std::uint64_t upper = readNumber(offset + 1, 8);
                    const std::uint64_t lower = readNumber(offset + 9, 8);
                    // All 16 bytes FF are -1 and pass, because bit 63 of the lower half is set and
                    // the upper half is all ones. An upper half of 0 with that bit set would be
                    // 2^63 or more and is refused.
                    if (upper != ((lower >> 63) ? ~std::uint64_t(0) : 0)) {
                        return setProblem(QStringLiteral("an integer beyond 64 bits"));
                    }
                }
                info->type = Type::Integer;
                return true;
            case 0x2:  // a big-endian float or double
                if ((low != 2 && low != 3) || room < 1 + (1u << low)) {
                    return setProblem(QStringLiteral("a real of unknown size"));
                }
                info->type = Type::Real;
                return true;
            case 0x3: {  // date: a big-endian double
                if (low != 3 || room < 9) {
                    return setProblem(QStringLiteral("a date of unknown size"));
                }
                const double seconds = readDouble(offset + 1);
                // Written as a negated range so that NaN, for which both comparisons are false, is
                // refused as well. The upper end is exclusive and one past the largest 32-bit
                // value, so 2147483647.5 is still accepted.
                if (!(seconds >= double(std::numeric_limits<std::int32_t>::min()) &&
                      seconds < double(std::numeric_limits<std::int32_t>::max()) + 1.0)) {
                    return setProblem(QStringLiteral("a date out of range"));
                }
                info->type = Type::Date;
                return true;
            }
            case 0x4:    // data
            case 0x5:    // ASCII text
            case 0x6: {  // UTF-16 text
                if (!readLength(offset, room, low, &info->count, &info->start)) {
                    return setProblem(QStringLiteral("a value of unknown length"));
                }
                const std::uint64_t unit = type == 0x6 ? 2 : 1;
                // Divides the room instead of multiplying the count, which comes from the file and
                // could wrap. With 10 bytes left, UTF-16 text may have at most 5 code units.
                if (info->count > (tableOffset_ - info->start) / unit) {
                    return setProblem(QStringLiteral("a value longer than the file"));
                }
                info->type = type == 0x4 ? Type::Data : type == 0x5 ? Type::Ascii : Type::Utf16;
                // U+0000 ends text wherever it is handed on as a C string.
                for (std::uint64_t i = 0; type != 0x4 && i < info->count; ++i) {
                    // UTF-16 is tested by whole code units, so the zero byte in 01 00 (U+0100)
                    // does not count as U+0000.
                    if (readNumber(info->start + i * unit, int(unit)) == 0) {
                        return setProblem(QStringLiteral("text holding U+0000"));
                    }
                }
                return true;
            }
            case 0xA:    // array
            case 0xC:    // set, read as an array
            case 0xD: {  // dictionary
                if (!readLength(offset, room, low, &info->count, &info->start)) {
                    return setProblem(QStringLiteral("a container of unknown length"));
                }
                info->type = type == 0xD ? Type::Dictionary : Type::Array;
                // The number of references that fit before the table. A dictionary needs two for
                // each entry, so room for 10 allows 5 entries. Halving most, instead of doubling
                // the count, cannot overflow, and it keeps the doubling in referenceCount() within
                // range later.
                const std::uint64_t most = (tableOffset_ - info->start) / referenceSize_;
                if (type == 0xD ? info->count > most / 2 : info->count > most) {
                    return setProblem(QStringLiteral("a container longer than the file"));
                }
                return true;
            }
            default:
                return setProblem(
                    QStringLiteral("an object of unsupported kind 0x%1").arg(marker, 2, 16));
        }
    }

    double readDouble(std::uint64_t offset) const {
        const std::uint64_t bits = readNumber(offset, 8);
        double value;
        // readNumber() has already put the bits together as a number, so copying them gives the
        // right double on either byte order.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // Every object the top one reaches, each once.
    bool check() {
        // readTrailer() has limited objectCount_, so a huge number in the file cannot cause a huge
        // allocation here.
        seen_.assign(objectCount_, Seen{});
        // A container being walked: next is the index of its next reference, and values starts at
        // 1 for the container itself. If an array refers twice to one array of three integers, the
        // inner one is walked once and gets 4 values and height 1; the outer one gets 1 + 4 + 4 =
        // 9 values and height 2.
        struct Frame {
            std::uint64_t object;
            Object info;
            std::uint64_t next;
            std::uint64_t values;
            int tallestChild;
        };
        std::vector<Frame> stack;
        // Describes a child not met before; a container is opened, to be finished later.
        auto visit = [&](std::uint64_t object) -> bool {
            Object info;
            if (!describe(object, &info)) {
                return false;
            }
            Seen& seen = seen_[object];
            if (!info.isContainer()) {
                seen = Seen{1, 0, kDone, info.isText()};
                return true;
            }
            // Limits the stack while going down the path on which a container is first met. Deeper
            // uses of a shared container are caught by the height test further below.
            if (int(stack.size()) >= PropertyList::maximumNestingDepth) {
                return tooDeep();
            }
            seen.state = kOpen;
            stack.push_back(Frame{object, info, 0, 1, 0});
            return true;
        };
        if (!visit(topObject_)) {
            return false;
        }
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next < referenceCount(frame.info)) {
                // A dictionary's first count references are its keys, the rest its values.
                const bool isKey =
                    frame.info.type == Type::Dictionary && frame.next < frame.info.count;
                const std::uint64_t child = reference(frame.info, frame.next);
                if (child >= objectCount_) {
                    return setProblem(QStringLiteral("a reference to a missing object"));
                }
                Seen& seen = seen_[child];
                if (isKey) {
                    Object key;
                    // Keys are described here and not through visit(), which would open a
                    // container found in a key's place.
                    if (seen.state == kNew && describe(child, &key) && key.isText()) {
                        seen = Seen{1, 0, kDone, true};
                    }
                    // Refuses a key that was met earlier as something other than text, or that is
                    // an open container. Text already used as a value is accepted. When describe()
                    // failed, its more exact message is kept.
                    if (seen.state != kDone || !seen.isText) {
                        return problem_.isEmpty()
                                   ? setProblem(QStringLiteral("a key that is not text"))
                                   : false;
                    }
                    // Keys do not go through countChild(), in line with XmlReader, which does not
                    // count them either.
                    ++frame.next;
                    continue;
                }
                // Open objects are exactly the containers on the stack, so the child is this
                // container or one around it.
                if (seen.state == kOpen) {
                    return setProblem(QStringLiteral("a container holds itself"));
                }
                if (seen.state == kNew && !visit(child)) {
                    return false;
                }
                // visit() pushed a frame, which may have moved the stack's storage, so frame must
                // not be touched any more. Its next is left as it is until the child is finished.
                if (seen_[child].state == kOpen) {
                    continue;  // a container opened: its frame is on top now
                }
                // The child is a scalar or was finished before. Its stored results are enough, so
                // a shared part is not walked again.
                ++frame.next;
                if (!countChild(frame, seen_[child])) {
                    return false;
                }
                continue;
            }
            const int height = frame.tallestChild + 1;
            // Needed besides the test in visit(): a container first met near the top and finished
            // there may be referred to again from a deep place, where it is not opened a second
            // time. Its height then carries the depth upwards.
            if (height > PropertyList::maximumNestingDepth) {
                return tooDeep();
            }
            Seen& done = seen_[frame.object];
            // Written before the pop, which ends frame. The reference done points into seen_,
            // which is not resized here, so it can still be passed on below.
            done = Seen{std::uint32_t(frame.values), std::uint16_t(height), kDone, false};
            stack.pop_back();
            if (!stack.empty()) {
                // Moves the parent past the child just finished, which was not done when the child
                // was opened.
                ++stack.back().next;
                if (!countChild(stack.back(), done)) {
                    return false;
                }
            }
        }
        return true;
    }

    // A template because Frame is a local type of check(). The sum cannot wrap, since both numbers
    // are within the limit before they are added.
    template <typename Frame>
    bool countChild(Frame& parent, const Seen& child) {
        parent.tallestChild = std::max(parent.tallestChild, int(child.height));
        parent.values += child.values;
        if (parent.values > std::uint64_t(PropertyList::maximumNodeCount)) {
            return setProblem(QStringLiteral("more than %1 values once shared parts are counted "
                                             "wherever they are used")
                                  .arg(PropertyList::maximumNodeCount));
        }
        return true;
    }

    bool tooDeep() {
        return setProblem(QStringLiteral("nested more deeply than %1 levels")
                              .arg(PropertyList::maximumNestingDepth));
    }

    QString text(const Object& info) const {
        const char* start = reinterpret_cast<const char*>(bytes_ + info.start);
        if (info.type == Type::Ascii) {
            // Stray bytes above 0x7F are taken as UTF-8, and a leading U+FEFF is kept.
            QStringDecoder decoder(QStringConverter::Utf8,
                                   QStringConverter::Flag::ConvertInitialBom);
            return decoder(QByteArrayView(start, qsizetype(info.count)));
        }
        // Code units are put together from big-endian bytes and kept as they are, so an unpaired
        // surrogate survives reading; xmlCanCarry() refuses it if the text is written later.
        QString value(qsizetype(info.count), Qt::Uninitialized);
        for (std::uint64_t i = 0; i < info.count; ++i) {
            value[qsizetype(i)] = QChar(char16_t(readNumber(info.start + 2 * i, 2)));
        }
        return value;
    }

    PropertyList scalar(const Object& info) const {
        switch (info.type) {
            case Type::Boolean:
                return PropertyList(info.low == 0x9);
            // One byte FF gives 255, while eight bytes FF give -1. For the 16-byte form the first
            // 8 bytes are skipped, because they merely repeat the sign.
            case Type::Integer:
                // 8 and 16 bytes hold a signed value (the check saw that 16 fit in 8); fewer
                // an unsigned one.
                return PropertyList(static_cast<long long>(
                    readNumber(info.start + (info.low == 4 ? 8 : 0), std::min(1 << info.low, 8))));
            case Type::Real:
                if (info.low == 2) {
                    const auto bits = std::uint32_t(readNumber(info.start, 4));
                    float value;
                    std::memcpy(&value, &bits, sizeof value);
                    return PropertyList(double(value));
                }
                return PropertyList(readDouble(info.start));
            case Type::Date:
                return PropertyList(dateFromReferenceSeconds(readDouble(info.start)));
            case Type::Data:
                return PropertyList(QByteArray(reinterpret_cast<const char*>(bytes_ + info.start),
                                               qsizetype(info.count)));
            case Type::Ascii:
            case Type::Utf16:
                return PropertyList(text(info));
            case Type::Array:
            case Type::Dictionary:
                break;
        }
        return PropertyList();
    }

    // The value of the checked top object, with shared objects copied where they are used.
    std::optional<PropertyList> build() {
        // Here next counts entries and not references as in check(), so a dictionary is finished
        // at count and not at twice that.
        struct Frame {
            Object info;
            std::uint64_t next;
            PropertyList value;
            QString key;  // where the finished value goes in its parent dictionary
        };
        Object top;
        // Objects are described again because check() kept their totals but not where they lie.
        if (!describe(topObject_, &top)) {
            return std::nullopt;
        }
        if (!top.isContainer()) {
            return scalar(top);
        }
        auto container = [](const Object& info) {
            return info.type == Type::Dictionary ? PropertyList(PropertyList::Dictionary{})
                                                 : PropertyList(PropertyList::Array{});
        };
        auto add = [](Frame& parent, PropertyList value, QString key) {
            // As in XmlReader, the later of two equal keys wins.
            if (PropertyList::Dictionary* dictionary = parent.value.dictionary()) {
                (*dictionary)[std::move(key)] = std::move(value);
            } else {
                parent.value.array()->push_back(std::move(value));
            }
        };
        std::vector<Frame> stack;
        stack.push_back(Frame{top, 0, container(top), {}});
        if (top.type == Type::Array) {
            // The count is bounded, as check() counted each element towards the limit on values.
            stack.back().value.array()->reserve(top.count);
        }
        // Ends because check() refused cycles: each round adds a scalar, opens a container or
        // closes one.
        for (;;) {
            Frame& frame = stack.back();
            if (frame.next == frame.info.count) {
                if (stack.size() == 1) {
                    return std::move(frame.value);
                }
                // Moved out first, because frame refers to the stack entry that the pop destroys.
                // The key in it tells add() where the value belongs in its parent; an array
                // ignores it.
                Frame done = std::move(frame);
                stack.pop_back();
                add(stack.back(), std::move(done.value), std::move(done.key));
                continue;
            }
            QString key;
            std::uint64_t child = reference(frame.info, frame.next);
            if (frame.info.type == Type::Dictionary) {
                Object keyInfo;
                if (!describe(child, &keyInfo)) {
                    return std::nullopt;
                }
                key = text(keyInfo);
                // With 3 entries, the key at reference 0 belongs to the value at reference 3.
                child = reference(frame.info, frame.info.count + frame.next);
            }
            // Advanced before the child is opened, since nothing returns to this entry later: the
            // finished child is added by its own key.
            ++frame.next;
            Object info;
            if (!describe(child, &info)) {
                return std::nullopt;
            }
            if (!info.isContainer()) {
                add(frame, scalar(info), std::move(key));
                continue;
            }
            Frame opened{info, 0, container(info), std::move(key)};
            if (info.type == Type::Array) {
                opened.value.array()->reserve(info.count);
            }
            stack.push_back(std::move(opened));  // `frame` is not used past here
        }
    }

    const unsigned char* bytes_;
    std::uint64_t size_;
    int offsetSize_ = 0;
    int referenceSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t topObject_ = 0;
    std::uint64_t tableOffset_ = 0;
    std::vector<Seen> seen_;
    QString problem_;
};

// plist_free() frees a node with everything below it, so leaving toNode() early also frees the
// children added so far.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistFree>;

// --- Writing XML -----------------------------------------------------------------------------

// Whether XML 1.0 can carry the text: no control characters but tab and line breaks, no
// U+FFFE or U+FFFF, no surrogate without its partner.
bool xmlCanCarry(const QString& text, QString* why) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A proper pair is stepped over as one character: D83D DE00 passes, while D83D alone goes
        // on to the test below and is reported as U+D83D.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        const bool control = c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
        if (control || c == 0xFFFE || c == 0xFFFF || QChar::isSurrogate(c)) {
            *why = QStringLiteral("U+%1").arg(int(c), 4, 16, QLatin1Char('0')).toUpper();
            return false;
        }
    }
    return true;
}

// Converts a value into a libplist tree by recursion, which the depth test in toNode() bounds.
// written_ adds up over the whole tree, so each build needs a fresh writer.
class XmlWriter {
public:
    PlistNode build(const PropertyList& value, QString* error) {
        plist_t node = toNode(value, 0);
        if (!node) {
            fail(error, problem_);
        }
        return PlistNode(node);
    }

private:
    plist_t refuse(const QString& problem) {
        problem_ = problem;
        return nullptr;
    }

    // Adds to the least the written form takes: libplist indents every line by its depth, so
    // a deep value with many shared parts could grow to gigabytes. What is larger than
    // readFile reads is refused before it is built.
    bool fits(qint64 bytes) {
        written_ += bytes;
        if (written_ <= PropertyList::maximumFileSize) {
            return true;
        }
        problem_ = QStringLiteral("The value would be written as more than %1 bytes")
                       .arg(PropertyList::maximumFileSize);
        return false;
    }

    bool carries(const QString& text, const char* what) {
        QString why;
        if (xmlCanCarry(text, &why)) {
            return true;
        }
        problem_ = QStringLiteral("The %1 \"%2\" holds %3, which XML cannot carry")
                       .arg(QLatin1String(what), text.left(40), why);
        return false;
    }

    // The caller owns the returned node. When a value is refused, the result is null and problem_
    // says why.
    plist_t toNode(const PropertyList& value, int depth) {
        if (!fits(depth + 8)) {  // the indentation, the shortest element and its line break
            return nullptr;
        }
        switch (value.kind()) {
            case PropertyList::Kind::Dictionary:
            case PropertyList::Kind::Array: {
                // The same limit as in the readers, so nesting that is written can be read back.
                // Scalars may still stand inside the deepest container.
                if (depth >= PropertyList::maximumNestingDepth) {
                    return refuse(QStringLiteral("The value is nested more deeply than %1 levels")
                                      .arg(PropertyList::maximumNestingDepth));
                }
                if (const PropertyList::Dictionary* dictionary = value.toDictionary()) {
                    PlistNode node(plist_new_dict());
                    for (const auto& [key, item] : *dictionary) {
                        if (!carries(key, "key") || !fits(depth + 12 + key.size())) {
                            return nullptr;
                        }
                        // The child has no owner until it is put into the dictionary, so nothing
                        // may return between the null test and that call.
                        plist_t child = toNode(item, depth + 1);
                        if (!child) {
                            return nullptr;
                        }
                        plist_dict_set_item(node.get(), key.toUtf8().constData(), child);
                    }
                    // Gives the finished tree to the caller; up to here the smart pointer would
                    // have freed it.
                    return node.release();
                }
                PlistNode node(plist_new_array());
                for (const PropertyList& item : *value.toArray()) {
                    plist_t child = toNode(item, depth + 1);
                    if (!child) {
                        return nullptr;
                    }
                    plist_array_append_item(node.get(), child);
                }
                return node.release();
            }
            case PropertyList::Kind::String: {
                const QString text = *value.toString();
                // size() counts UTF-16 units, and UTF-8 never takes fewer bytes than that, so this
                // stays a lower bound: "é" counts 1 and takes 2 bytes. carries() has refused
                // U+0000, so the C string is not cut short.
                return carries(text, "text") && fits(text.size())
                           ? plist_new_string(text.toUtf8().constData())
                           : nullptr;
            }
            case PropertyList::Kind::Integer:
                // Written with the length of a signed 64-bit integer, so negatives come out signed.
                return plist_new_uint(static_cast<std::uint64_t>(*value.toInteger()));
            case PropertyList::Kind::Real:
                return plist_new_real(*value.toReal());
            case PropertyList::Kind::Boolean:
                return plist_new_bool(*value.toBoolean() ? 1 : 0);
            case PropertyList::Kind::Date: {
                const QDateTime date = *value.toDate();
                // The constructor lets an invalid date in, so it has to be refused here.
                if (!date.isValid()) {
                    return refuse(QStringLiteral("An invalid date cannot be written"));
                }
                const qint64 msecs = date.toMSecsSinceEpoch() - kReferenceDateMSecs;
                // Rounds down to whole seconds on both sides of the reference date: 1500 ms gives
                // 1, and -1500 ms gives -((1500 + 999) / 1000) = -2. Plain division would give -1,
                // a later moment than the date.
                const qint64 seconds = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
                // Must come before the cast below, which would otherwise change the value
                // silently.
                if (seconds < std::numeric_limits<std::int32_t>::min() ||
                    seconds > std::numeric_limits<std::int32_t>::max()) {
                    return refuse(
                        QStringLiteral("The date %1 is out of the range that can be written")
                            .arg(date.toString(Qt::ISODate)));
                }
                return plist_new_date(std::int32_t(seconds), 0);
            }
            case PropertyList::Kind::Data: {
                // The estimate below divides first and so rounds down. For 450 bytes at depth 1 it
                // is 450 / 3 * 4 = 600 characters plus 450 / 45 * 2 = 20 for the indentation of
                // ten lines.
                const QByteArray data = *value.toData();
                // Base64 in indented lines of 60 characters.
                if (!fits(data.size() / 3 * 4 + data.size() / 45 * (depth + 1))) {
                    return nullptr;
                }
                return plist_new_data(data.constData(), std::uint64_t(data.size()));
            }
        }
        return refuse(QStringLiteral("A value of unknown kind"));
    }

    QString problem_;
    qint64 written_ = 0;
};

}  // namespace

// A default value is an empty dictionary; there is no null kind.
PropertyList::PropertyList() : value_(Dictionary{}) {}
PropertyList::PropertyList(Dictionary value) : value_(std::move(value)) {}
PropertyList::PropertyList(Array value) : value_(std::move(value)) {}
PropertyList::PropertyList(const QString& value) : value_(value) {}
// Without this overload a string literal would become a boolean, because C++ prefers the built-in
// conversion from pointer to bool over one that goes through QString.
PropertyList::PropertyList(const char* value) : value_(QString::fromUtf8(value)) {}
// Each integer type has a constructor of its own, so a call is not ambiguous between the integer,
// double and bool forms. All are held as 64 bits.
PropertyList::PropertyList(long value) : value_(std::int64_t(value)) {}
PropertyList::PropertyList(long long value) : value_(std::int64_t(value)) {}
PropertyList::PropertyList(int value) : value_(std::int64_t(value)) {}
PropertyList::PropertyList(double value) : value_(value) {}
PropertyList::PropertyList(bool value) : value_(value) {}
// Valid dates are held in UTC, and an invalid one is kept unconverted.
PropertyList::PropertyList(const QDateTime& value)
    : value_(value.isValid() ? value.toUTC() : value) {}
PropertyList::PropertyList(const QByteArray& value) : value_(value) {}

namespace {

// std::get_if() gives null when the value is of another kind, which becomes an empty optional. The
// getters therefore never convert: an integer 1 is neither the real 1.0 nor true.
template <typename T>
std::optional<T> copyOf(const T* value) {
    return value ? std::optional<T>(*value) : std::nullopt;
}

}  // namespace

std::optional<QString> PropertyList::toString() const {
    return copyOf(std::get_if<QString>(&value_));
}
std::optional<std::int64_t> PropertyList::toInteger() const {
    return copyOf(std::get_if<std::int64_t>(&value_));
}
std::optional<double> PropertyList::toReal() const {
    return copyOf(std::get_if<double>(&value_));
}
std::optional<bool> PropertyList::toBoolean() const {
    return copyOf(std::get_if<bool>(&value_));
}
std::optional<QDateTime> PropertyList::toDate() const {
    return copyOf(std::get_if<QDateTime>(&value_));
}
std::optional<QByteArray> PropertyList::toData() const {
    return copyOf(std::get_if<QByteArray>(&value_));
}
// Unlike the scalar getters, this returns a pointer into the value, with no copy. It is null for
// another kind and must not be used after the value is reassigned or destroyed.
const PropertyList::Dictionary* PropertyList::toDictionary() const {
    return std::get_if<Dictionary>(&value_);
}
const PropertyList::Array* PropertyList::toArray() const {
    return std::get_if<Array>(&value_);
}
PropertyList::Dictionary* PropertyList::dictionary() {
    return std::get_if<Dictionary>(&value_);
}
PropertyList::Array* PropertyList::array() {
    return std::get_if<Array>(&value_);
}

// Null means either that this is no dictionary or that the key is missing. Otherwise the pointer
// leads into the dictionary and lasts no longer than that entry.
const PropertyList* PropertyList::value(const QString& key) const {
    const Dictionary* dictionary = toDictionary();
    if (!dictionary) {
        return nullptr;
    }
    const auto found = dictionary->find(key);
    return found == dictionary->end() ? nullptr : &found->second;
}

bool PropertyList::operator==(const PropertyList& other) const {
    const double* real = std::get_if<double>(&value_);
    const double* otherReal = std::get_if<double>(&other.value_);
    // NaN is unequal to itself in C++, so without this a list holding one would differ from its
    // own copy. Elements of arrays and dictionaries are compared through this operator too, so it
    // also applies at depth.
    if (real && otherReal && std::isnan(*real) && std::isnan(*otherReal)) {
        return true;
    }
    return value_ == other.value_;
}

std::optional<PropertyList> PropertyList::parse(const QByteArray& bytes, QString* error) {
    if (bytes.isEmpty()) {
        fail(error, QStringLiteral("The property list is empty"));
        return std::nullopt;
    }
    if (bytes.size() > qsizetype(std::numeric_limits<std::uint32_t>::max())) {
        fail(error, QStringLiteral("The property list is too large"));
        return std::nullopt;
    }
    // Everything without this exact prefix goes to the XML reader, which reports it as invalid if
    // it is not XML.
    if (bytes.startsWith("bplist00")) {
        return BinaryReader(bytes).read(error);
    }
    return XmlReader(bytes).read(error);
}

std::optional<PropertyList> PropertyList::readFile(const QString& path, QString* error) {
    // Info.plist files of bundles found in the user's folders are read too: a FIFO or a device
    // in their place must not hang or flood the reader.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        fail(error, QStringLiteral("Cannot read %1: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return std::nullopt;
    }
    struct stat info;
    // Asks about the opened descriptor and not the path, so the file that was checked is the one
    // that is read, even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maximumFileSize) {
        ::close(fd);
        fail(error, QStringLiteral("Cannot read %1: not a regular file of at most %2 bytes")
                        .arg(path)
                        .arg(maximumFileSize));
        return std::nullopt;
    }
    QFile file;
    // After a successful open, QFile owns the descriptor and closes it on every way out. Until
    // then each failing branch closes it by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(error, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    // As much as the file holds, and on if it grew meanwhile, until it passes the limit.
    QByteArray bytes = file.read(qint64(info.st_size) + 1);
    // The first read asked for one byte more than the recorded size. For a file of 100 bytes,
    // getting 100 means it did not grow and the loop is skipped; getting 101 means there may be
    // more.
    while (bytes.size() > info.st_size && bytes.size() <= maximumFileSize) {
        const QByteArray more =
            file.read(std::min<qint64>(64 * 1024, maximumFileSize + 1 - bytes.size()));
        if (more.isEmpty()) {
            break;
        }
        bytes += more;
    }
    if (bytes.size() > maximumFileSize) {
        fail(error, QStringLiteral("Cannot read %1: it grew past %2 bytes while it was read")
                        .arg(path)
                        .arg(maximumFileSize));
        return std::nullopt;
    }
    return parse(bytes, error);
}

std::optional<QByteArray> PropertyList::toXml(QString* error) const {
    PlistNode root = XmlWriter().build(*this, error);
    if (!root) {
        return std::nullopt;
    }
    char* text = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.get(), &text, &length);
    if (!text) {
        fail(error, QStringLiteral("The property list could not be written"));
        return std::nullopt;
    }
    // Copied so that the buffer allocated by libplist can be given back at once with its own free
    // function.
    QByteArray xml(text, qsizetype(length));
    plist_to_xml_free(text);
    // fits() added up only the least the written form takes, so the length that really came out is
    // tested as well.
    if (xml.size() > maximumFileSize) {
        fail(error, QStringLiteral("The value would be written as more than %1 bytes")
                        .arg(maximumFileSize));
        return std::nullopt;
    }
    // libplist leaves carriage returns raw, and XML readers turn those into line feeds.
    xml.replace('\r', "&#13;");
    return xml;
}

}  // namespace pellora::platform
