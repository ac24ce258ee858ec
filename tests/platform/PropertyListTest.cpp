/*
 * Drives PropertyList through its reader and its XML writer, checking what survives a round trip,
 * what is refused and where the limits on depth, value count and size lie. Expected values are
 * built directly as PropertyList trees, while input bytes come from toXml, from libplist, or from
 * helpers that lay out binary documents object by object. The parameterized suites share one
 * shape: a struct with a name and a payload, a PrintTo for failure output, and a test body that
 * runs once per entry. Limits are mostly tested in pairs, the largest accepted shape beside one
 * that is a single step larger.
 */
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <plist/plist.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace pellora::platform {
namespace {

using Dictionary = PropertyList::Dictionary;
using Array = PropertyList::Array;

// Pinned to UTC so that expected dates do not depend on the time zone of the machine running the
// tests. Months and days count from 1, as in QDate.
QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
              int msec = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), QTimeZone::utc());
}

// Builds from the innermost array outwards: the empty array is already level 1, so the loop wraps
// it depth - 1 times. nested(3) is [[[]]], and nested(1) is a plain empty array.
PropertyList nested(int depth) {
    PropertyList value = Array{};
    for (int i = 1; i < depth; ++i) {
        value = Array{std::move(value)};
    }
    return value;
}

// The tags are repeated as text rather than produced by toXml, so depths that the writer refuses
// can still be fed to the parser.
QByteArray nestedXml(int depth) {
    return "<plist>" + QByteArray("<array>").repeated(depth) +
           QByteArray("</array>").repeated(depth) + "</plist>";
}

// The binary form libplist makes of an XML property list.
QByteArray binaryOf(const QByteArray& xml) {
    // Starts as null so that a document libplist cannot read shows up in the check below instead
    // of as an uninitialized pointer.
    plist_t node = nullptr;
    plist_from_xml(xml.constData(), std::uint32_t(xml.size()), &node);
    EXPECT_NE(node, nullptr);
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    // The bytes belong to libplist, so they are copied into the QByteArray before
    // plist_to_bin_free releases them.
    QByteArray binary(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    plist_free(node);
    return binary;
}

// Takes ownership of the node: it is freed here together with its children, so the caller must not
// touch it or free it afterwards.
QByteArray binaryOf(plist_t node) {
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    QByteArray binary(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    plist_free(node);
    return binary;
}

// Fills from the last byte backwards, taking the low eight bits each time. bigEndian(258, 4) gives
// 00 00 01 02; a value too large for the length loses its high bytes.
QByteArray bigEndian(std::uint64_t value, int length) {
    QByteArray bytes(length, '\0');
    for (int i = length - 1; i >= 0; --i) {
        bytes[i] = char(value & 0xFF);
        value >>= 8;
    }
    return bytes;
}

// A binary property list laid out by hand from encoded objects (4-byte offsets and references),
// for shapes no writer would make.
QByteArray binaryFromObjects(const std::vector<QByteArray>& objects, std::uint64_t top = 0) {
    QByteArray bytes = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const QByteArray& object : objects) {
        // The offset must be taken before the object is appended, because it marks the object's
        // first byte. The first object therefore starts at 8, right after the header.
        offsets.push_back(std::uint64_t(bytes.size()));
        bytes += object;
    }
    const std::uint64_t table = std::uint64_t(bytes.size());
    for (std::uint64_t offset : offsets) {
        bytes += bigEndian(offset, 4);
    }
    // The trailer is 32 bytes: six zeros, the width of an offset, the width of a reference, then
    // the object count, the top object and the position of the offset table. The two widths must
    // match the 4 used for the table above and for the references callers encode. For a single
    // one-byte object the table starts at 9, the trailer at 13, and the whole document is 45
    // bytes.
    bytes += QByteArray(6, '\0') + char(4) + char(4) + bigEndian(objects.size(), 8) +
             bigEndian(top, 8) + bigEndian(table, 8);
    return bytes;
}

// Arrays each holding the next, `depth` of them.
QByteArray nestedBinary(int depth) {
    std::vector<QByteArray> objects;
    // Object i is a one-element array that refers to object i + 1, and the last object is an empty
    // array. For depth 3 that makes [1], [2] and []; for depth 1 the loop adds nothing and the
    // empty array stands alone.
    for (int i = 0; i + 1 < depth; ++i) {
        objects.push_back(char(0xA1) + bigEndian(std::uint64_t(i + 1), 4));
    }
    objects.push_back(QByteArray(1, char(0xA0)));
    return binaryFromObjects(objects);
}

// Chains of one-element arrays, each chain ending in the head of the one before (the first in
// an integer), under a top array that holds every head, earliest first. A walk that looks at a
// shared object only once sees no chain deeper than its own; the value is 1 + the sum deep.
QByteArray chainedBinary(const std::vector<int>& lengths) {
    // Object 0 is only a placeholder for the top array, whose references are not known until the
    // chains are laid out; it is reserved now so that the later indexes stay right. Object 1 is
    // the integer 7 that ends the first chain.
    std::vector<QByteArray> objects{QByteArray(), QByteArray("\x10\x07", 2)};
    QByteArray heads;
    std::uint64_t previous = 1;
    for (int length : lengths) {
        // The chain's first array gets the next free index. Each length has to be at least 1: a
        // chain of 0 would add no object, and its head would name whatever came next.
        const std::uint64_t head = objects.size();
        for (int i = 0; i < length; ++i) {
            // Links point to the following object, except that the last one points to the head of
            // the previous chain. With lengths {2, 1}, object 2 is [3], object 3 is [1] and object
            // 4 is [2]; under the top array [2, 4] the deepest path passes 0, 4, 2 and 3, which is
            // 1 + 2 + 1 = 4 arrays.
            const std::uint64_t next = i + 1 < length ? head + std::uint64_t(i) + 1 : previous;
            objects.push_back(char(0xA1) + bigEndian(next, 4));
        }
        heads += bigEndian(head, 4);
        previous = head;
    }
    // The count is written as a separate 4-byte integer after the marker, since the marker itself
    // has room only for counts up to 14.
    objects[0] = char(0xAF) + QByteArray(1, char(0x12)) + bigEndian(lengths.size(), 4) + heads;
    return binaryFromObjects(objects);
}

// Object i is [i+1, i+1] and object n an integer: n levels, 2^(n+1) - 1 values when
// every shared reference is expanded.
QByteArray doublingBinary(int n) {
    // Each level costs just 9 bytes of object data while the expanded size doubles, so a tiny
    // document can stand for an enormous tree. For n = 2 the objects are [1, 1], [2, 2] and 7,
    // which expand to 1 + 2 + 4 = 7 values.
    std::vector<QByteArray> objects;
    for (int i = 0; i < n; ++i) {
        objects.push_back(char(0xA2) + bigEndian(std::uint64_t(i) + 1, 4) +
                          bigEndian(std::uint64_t(i) + 1, 4));
    }
    objects.push_back(QByteArray("\x10\x07", 2));
    return binaryFromObjects(objects);
}

// A top array holding `shared` references to one array of `width` integers and `loose`
// references to the integer itself: 1 + shared * (1 + width) + loose values once expanded.
QByteArray widelySharedBinary(int shared, int width, int loose) {
    // Repeats one encoded reference, so a large count costs four bytes per use and no further
    // objects.
    auto references = [](int count, std::uint64_t object) {
        return bigEndian(object, 4).repeated(count);
    };
    auto array = [](int count, const QByteArray& body) {
        return char(0xAF) + QByteArray(1, char(0x12)) + bigEndian(std::uint64_t(count), 4) + body;
    };
    // Object 0 is the top array, object 1 the shared array and object 2 the integer, so the
    // indexes passed to references must follow this order.
    return binaryFromObjects({array(shared + loose, references(shared, 1) + references(loose, 2)),
                              array(width, references(width, 2)), QByteArray("\x10\x07", 2)});
}

// How many values the tree holds, and how many containers its deepest path passes.
std::pair<std::int64_t, int> measure(const PropertyList& value) {
    std::int64_t count = 0;
    int deepest = 0;
    // Walks with its own stack instead of recursion, so the depth of the tree does not consume
    // call stack. Each entry pairs a value with the number of containers above it. The entries
    // point into the tree, which must stay unchanged while it is measured.
    std::vector<std::pair<const PropertyList*, int>> pending{{&value, 0}};
    while (!pending.empty()) {
        // Copied out before pop_back, because the entry is gone after that and the pushes below
        // may move the vector's storage.
        const auto [next, above] = pending.back();
        pending.pop_back();
        ++count;
        const Array* array = next->toArray();
        const Dictionary* dictionary = next->toDictionary();
        if (!array && !dictionary) {
            continue;
        }
        // Only containers add depth, and dictionary keys are not counted as values. The array [1,
        // []] gives a count of 3 and a depth of 2, while a lone integer gives 1 and 0.
        deepest = std::max(deepest, above + 1);
        if (array) {
            for (const PropertyList& item : *array) {
                pending.push_back({&item, above + 1});
            }
        } else {
            for (const auto& entry : *dictionary) {
                pending.push_back({&entry.second, above + 1});
            }
        }
    }
    return {count, deepest};
}

// Takes seconds from the start of 2001 in UTC and stores the bit pattern of the double unchanged.
// That lets a test encode times no calendar type would hold, including NaN.
QByteArray binaryDate(double seconds) {
    std::uint64_t bits;
    std::memcpy(&bits, &seconds, sizeof bits);
    return binaryFromObjects({char(0x33) + bigEndian(bits, 8)});
}

// The name serves twice: as the text printed on failure and as the suffix of the generated test
// name. Googletest therefore needs it to be unique within the suite and made of letters, digits
// and underscores.
struct RoundTrip {
    const char* name;
    PropertyList value;
};

// Googletest finds this through argument-dependent lookup, so it must stay in the namespace of
// RoundTrip. Without it a failing case would be shown as a dump of raw bytes.
void PrintTo(const RoundTrip& item, std::ostream* out) {
    *out << item.name;
}

class PropertyListRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Each value is tried both as the root of a document and inside a dictionary, since a root scalar
// and a nested one are different positions for the reader and the writer.
TEST_P(PropertyListRoundTrip, comesBackEqualFromXmlAndFromBinary) {
    const PropertyList& value = GetParam().value;
    for (const PropertyList& document : {value, PropertyList(Dictionary{{"value", value}})}) {
        QString error;
        const std::optional<QByteArray> xml = document.toXml(&error);
        ASSERT_TRUE(xml) << error.toStdString();
        const std::optional<PropertyList> fromXml = PropertyList::parse(*xml, &error);
        ASSERT_TRUE(fromXml) << error.toStdString() << "\n" << xml->toStdString();
        EXPECT_EQ(fromXml->kind(), document.kind());
        EXPECT_TRUE(*fromXml == document) << xml->toStdString();

        // The binary form is made by libplist from the XML just written, so this step also checks
        // that another reader understands that XML in the same way.
        const std::optional<PropertyList> fromBinary = PropertyList::parse(binaryOf(*xml), &error);
        ASSERT_TRUE(fromBinary) << error.toStdString();
        EXPECT_TRUE(*fromBinary == document) << xml->toStdString();
    }
}

// The counter is an int because an unsigned char would wrap from 255 to 0 and never end the loop.
QByteArray everyByte() {
    QByteArray bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.append(char(i));
    }
    return bytes;
}

// The entries sit on edges where a conversion could lose something. A bare carriage return in XML
// is normalized to a line feed unless it is escaped. 3.0 must return as a real, since equality
// tells it from the integer 3. 2147483648 is one past the 32-bit signed range, and 5e-324 is the
// smallest positive double. A date before 2001 is a negative number of seconds in the binary form.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, PropertyListRoundTrip,
    ::testing::Values(
        RoundTrip{"emptyDictionary", Dictionary{}}, RoundTrip{"emptyArray", Array{}},
        RoundTrip{"emptyText", ""}, RoundTrip{"asciiText", "panelTheme"},
        RoundTrip{"accentedAndCjkText", QStringLiteral("Grüße, 日本語, Ωmega")},
        RoundTrip{"emojiText", QStringLiteral("🚀 👩‍💻 🇫🇷 ❤️")},
        RoundTrip{"tabAndLineBreaks", "a\tb\nc\r\nd\re"},
        RoundTrip{"markupCharacters", "<a href=\"x\">&amp; 'y' ]]> </a>"},
        RoundTrip{"deleteAndReplacementCharacter", QStringLiteral("\u007F\uFFFD")},
        RoundTrip{"zero", 0}, RoundTrip{"one", 1}, RoundTrip{"minusOne", -1},
        RoundTrip{"negative", -123456789012LL},
        RoundTrip{"int64Min", std::numeric_limits<long long>::min()},
        RoundTrip{"int64Max", std::numeric_limits<long long>::max()},
        RoundTrip{"int32Edge", 2147483648LL}, RoundTrip{"realTenth", 0.1},
        RoundTrip{"negativeReal", -2.5e-10}, RoundTrip{"hugeReal", 1e300},
        RoundTrip{"smallestReal", 5e-324}, RoundTrip{"wholeReal", 3.0},
        RoundTrip{"infinity", std::numeric_limits<double>::infinity()},
        RoundTrip{"minusInfinity", -std::numeric_limits<double>::infinity()},
        RoundTrip{"notANumber", std::numeric_limits<double>::quiet_NaN()}, RoundTrip{"true", true},
        RoundTrip{"false", false}, RoundTrip{"date", utc(2024, 2, 29, 12, 34, 56)},
        RoundTrip{"referenceDate", utc(2001, 1, 1)},
        RoundTrip{"dateBeforeReference", utc(1970, 1, 1)}, RoundTrip{"emptyData", QByteArray()},
        RoundTrip{"everyByte", everyByte()},
        RoundTrip{"nested",
                  Dictionary{{"groups", Array{Dictionary{{"name", "Work"}, {"apps", Array{}}},
                                              Dictionary{{"name", "Play"}, {"count", 3}}}},
                             {QStringLiteral("ключ <&> 🔑"), Array{true, 1.5, "x"}},
                             {"", "empty key"}}},
        RoundTrip{"nestedArrays", nested(8)}),
    [](const auto& info) { return std::string(info.param.name); });

// Looks at the written text itself, which the round trips do not. Printed as unsigned 64-bit
// numbers, -1 would appear as 18446744073709551615, and the minimum would lose its sign.
TEST(PropertyListTest, negativeIntegersAreWrittenSigned) {
    const auto xml = PropertyList(Array{-1, std::numeric_limits<long long>::min()}).toXml();
    ASSERT_TRUE(xml);
    EXPECT_TRUE(xml->contains("<integer>-1</integer>"));
    EXPECT_TRUE(xml->contains("<integer>-9223372036854775808</integer>"));
}

// The second date shows the direction of rounding. It lies 0.5 s before the start of 2001: cutting
// towards zero would give 2001-01-01 00:00:00, while rounding down gives -1 s, which is 23:59:59
// on the last day of 2000.
TEST(PropertyListTest, datesAreWrittenToTheWholeSecondRoundingDown) {
    const PropertyList value(
        Array{utc(2024, 5, 1, 8, 0, 0, 900), utc(2000, 12, 31, 23, 59, 59, 500)});
    const auto parsed = PropertyList::parse(*value.toXml());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed->toArray()->at(0).toDate(), utc(2024, 5, 1, 8, 0, 0));
    EXPECT_EQ(*parsed->toArray()->at(1).toDate(), utc(2000, 12, 31, 23, 59, 59));
}

// The second argument of plist_new_date is microseconds added to the seconds, so the negative date
// is -10 + 0.25 = -9.75 s, or 23:59:50.250. The array takes over the appended nodes, and binaryOf
// then frees the whole tree.
TEST(PropertyListTest, binaryDatesKeepTheirFraction) {
    plist_t array = plist_new_array();
    plist_array_append_item(array, plist_new_date(10, 250000));
    plist_array_append_item(array, plist_new_date(-10, 250000));  // -10 s + 0.25 s
    const auto parsed = PropertyList::parse(binaryOf(array));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed->toArray()->at(0).toDate(), utc(2001, 1, 1, 0, 0, 10, 250));
    EXPECT_EQ(*parsed->toArray()->at(1).toDate(), utc(2000, 12, 31, 23, 59, 50, 250));
}

TEST(PropertyListTest, binarySixteenByteIntegersThatFitAreRead) {
    // Marker 0x14 announces 2^4 = 16 bytes, read as one two's complement number. Fifteen FF bytes
    // and FE make -2, so the upper half must be accepted when it merely extends the sign.
    const QByteArray minusTwo = char(0x14) + QByteArray(15, char(0xFF)) + char(0xFE);
    const QByteArray seven = char(0x14) + QByteArray(15, '\0') + char(7);
    for (const auto& [bytes, expected] : {std::pair{minusTwo, -2}, std::pair{seven, 7}}) {
        QString error;
        const auto parsed = PropertyList::parse(binaryFromObjects({bytes}), &error);
        ASSERT_TRUE(parsed) << error.toStdString();
        EXPECT_EQ(parsed->toInteger(), expected);
    }
}

TEST(PropertyListTest, equalityComparesKindAndValue) {
    // An int and a long long both become the integer kind, so they compare equal; a real, a
    // boolean or a text of the same look does not.
    EXPECT_TRUE(PropertyList(1) == PropertyList(1LL));
    EXPECT_FALSE(PropertyList(1) == PropertyList(1.0));
    EXPECT_FALSE(PropertyList(1) == PropertyList(true));
    EXPECT_FALSE(PropertyList(0) == PropertyList(false));
    EXPECT_FALSE(PropertyList("1") == PropertyList(1));
    EXPECT_FALSE(PropertyList(Dictionary{}) == PropertyList(Array{}));
    EXPECT_FALSE(PropertyList(QByteArray("a")) == PropertyList("a"));
    EXPECT_TRUE(PropertyList(Dictionary{{"a", Array{1, "x"}}}) ==
                PropertyList(Dictionary{{"a", Array{1, "x"}}}));
    EXPECT_TRUE(PropertyList(Dictionary{{"a", Array{1, "x"}}}) !=
                PropertyList(Dictionary{{"a", Array{1, "y"}}}));
    EXPECT_TRUE(PropertyList(Array{1, 2}) != PropertyList(Array{2, 1}));
    // The same instant in another zone is the same date.
    EXPECT_TRUE(PropertyList(utc(2020, 1, 1, 12)) ==
                PropertyList(QDateTime(QDate(2020, 1, 1), QTime(13, 0), QTimeZone(3600))));
    // Unlike plain double comparison, where NaN differs from itself, two NaN values count as equal
    // here. The notANumber round trip depends on that.
    EXPECT_TRUE(PropertyList(std::nan("")) == PropertyList(std::nan("")));
}

// A read for another kind gives an empty optional or a null pointer and never converts: the text
// "5" does not read as the integer 5. Asking a value that is no dictionary for a key also gives
// null.
TEST(PropertyListTest, typedReadsAnswerOnlyForTheirOwnKind) {
    const PropertyList text("5");
    EXPECT_EQ(text.toString(), QStringLiteral("5"));
    EXPECT_FALSE(text.toInteger());
    EXPECT_FALSE(text.toBoolean());
    EXPECT_EQ(text.toDictionary(), nullptr);
    EXPECT_EQ(text.value("x"), nullptr);

    PropertyList dictionary(Dictionary{{"k", 2}});
    ASSERT_NE(dictionary.value("k"), nullptr);
    EXPECT_EQ(dictionary.value("k")->toInteger(), 2);
    EXPECT_EQ(dictionary.value("missing"), nullptr);
    EXPECT_EQ(dictionary.array(), nullptr);
    (*dictionary.dictionary())["n"] = "built";
    // dictionary() gives access to the stored entries themselves, so what was added through it is
    // visible to value() at once.
    EXPECT_EQ(dictionary.value("n")->toString(), QStringLiteral("built"));
}

TEST(PropertyListTest, readsFilesAndReportsAMissingOne) {
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(PropertyList::readFile(dir.filePath("missing.plist"), &error));
    EXPECT_FALSE(error.isEmpty());

    QFile file(dir.filePath("values.plist"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*PropertyList(Dictionary{{"a", 1}}).toXml());
    // Closing flushes QFile's buffer; otherwise readFile could find the file still empty.
    file.close();
    const auto read = PropertyList::readFile(file.fileName(), &error);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value("a")->toInteger(), 1);
}

// A bundle found in the user's folders may hold anything where its Info.plist belongs.
TEST(PropertyListTest, refusesWhatIsNoRegularFileWithoutHanging) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo.plist");
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a
    // reader without a check would hang instead of failing. /dev/zero is the opposite case: it
    // opens at once but never reaches an end.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir(dir.path()).mkdir("folder.plist");
    for (const QString& path : {fifo, dir.filePath("folder.plist"), QStringLiteral("/dev/zero")}) {
        QString error;
        EXPECT_FALSE(PropertyList::readFile(path, &error)) << path.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    QFile large(dir.filePath("large.plist"));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    // Extending the file sets its size to one byte past the limit without building the content in
    // memory.
    ASSERT_TRUE(large.resize(PropertyList::maximumFileSize + 1));
    large.close();
    EXPECT_FALSE(PropertyList::readFile(large.fileName()));
}

TEST(PropertyListTest, readsXmlWithCommentsCdataAndEntities) {
    // The string mixes CDATA, a character reference and an entity, which must be joined into one
    // text. The integer has a plus sign and surrounding spaces. The base64 is split over two
    // indented lines: AAEC decodes to 00 01 02 and /w== to FF. An empty pair of false tags means
    // the same as a self-closing one.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<!-- preferences -->
<dict>
    <key>a&amp;b</key> <string><![CDATA[<raw>]]> &#x1F600; &lt;</string>
    <key>n</key> <integer> +42 </integer>
    <key>r</key> <real>-1.5E3</real>
    <key>d</key> <data>
        AAEC
        /w==
    </data>
    <key>t</key> <true/>
    <key>f</key> <false></false>
    <key>when</key> <date>1999-12-31T23:59:59Z</date>
</dict>
</plist>
)";
    QString error;
    const auto parsed = PropertyList::parse(xml, &error);
    ASSERT_TRUE(parsed) << error.toStdString();
    EXPECT_TRUE(*parsed == PropertyList(Dictionary{
                               {"a&b", QStringLiteral("<raw> 😀 <")},
                               {"n", 42},
                               {"r", -1500.0},
                               {"d", QByteArray("\x00\x01\x02\xff", 4)},
                               {"t", true},
                               {"f", false},
                               {"when", utc(1999, 12, 31, 23, 59, 59)},
                           }));
}

// The repeated key is not an error: the entry read later replaces the earlier one, so 2 wins over
// 1.
TEST(PropertyListTest, duplicateKeysKeepTheLastValue) {
    const auto parsed = PropertyList::parse(
        "<plist><dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer></dict>"
        "</plist>");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->value("a")->toInteger(), 2);
}

// A value that can be held in memory but has no valid XML form. The name is used as in RoundTrip.
struct Refusal {
    const char* name;
    PropertyList value;
};

void PrintTo(const Refusal& item, std::ostream* out) {
    *out << item.name;
}

class PropertyListRefusal : public ::testing::TestWithParam<Refusal> {};

// A refusal means both an empty result and a filled error message.
TEST_P(PropertyListRefusal, isNotWritten) {
    QString error;
    EXPECT_FALSE(GetParam().value.toXml(&error));
    EXPECT_FALSE(error.isEmpty());
    // Nor when it sits deep inside a document.
    const PropertyList document(Dictionary{{"outer", Array{1, GetParam().value}}});
    // The error pointer may be left out; the refusal then shows only as the empty result.
    EXPECT_FALSE(document.toXml());
}

// XML 1.0 allows tab, line feed and carriage return but no other character below U+0020, nor
// U+FFFE, U+FFFF or unpaired surrogates. The reversed pair has both halves yet neither is paired,
// because the high one must come first. Keys are checked like values. A hex escape takes in every
// hex digit after it, so the letter following one must not be a to f: "a\x01z" works where
// "a\x01b" would be another string.
INSTANTIATE_TEST_SUITE_P(
    TextXmlCannotCarry, PropertyListRefusal,
    ::testing::Values(Refusal{"nul", QString(QChar(0))}, Refusal{"startOfHeading", "a\x01z"},
                      Refusal{"escape", "\x1b[31m"}, Refusal{"unitSeparator", "\x1f"},
                      Refusal{"formFeed", "\f"}, Refusal{"verticalTab", "\v"},
                      Refusal{"nonCharacterFFFE", QString(QChar(0xFFFE))},
                      Refusal{"nonCharacterFFFF", QString(QChar(0xFFFF))},
                      Refusal{"loneHighSurrogate", QString(QChar(0xD83D)) + "x"},
                      Refusal{"highSurrogateAtEnd", "x" + QString(QChar(0xD83D))},
                      Refusal{"loneLowSurrogate", QString(QChar(0xDE00))},
                      Refusal{"surrogatesReversed", QString(QChar(0xDE00)) + QChar(0xD83D)},
                      Refusal{"controlCharacterInKey", Dictionary{{"bad\x02key", 1}}},
                      Refusal{"loneSurrogateInKey", Dictionary{{QString(QChar(0xDC00)), 1}}},
                      Refusal{"invalidDate", QDateTime()}, Refusal{"dateTooLate", utc(2070, 1, 1)},
                      Refusal{"dateTooEarly", utc(1900, 1, 1)},
                      Refusal{"nestedTooDeeply", nested(PropertyList::maximumNestingDepth + 1)}),
    [](const auto& info) { return std::string(info.param.name); });

struct Malformed {
    const char* name;
    QByteArray bytes;
};

void PrintTo(const Malformed& item, std::ostream* out) {
    *out << item.name;
}

class PropertyListMalformed : public ::testing::TestWithParam<Malformed> {};

// Covers both input formats, since parse itself tells them apart from the bytes. Each input must
// yield no value and also a message saying why.
TEST_P(PropertyListMalformed, givesAnError) {
    QString error;
    EXPECT_FALSE(PropertyList::parse(GetParam().bytes, &error));
    EXPECT_FALSE(error.isEmpty());
}

// The body is inserted without escaping, so broken markup and invalid UTF-8 reach the parser
// exactly as given.
QByteArray inPlist(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body +
           "</plist>";
}

// Inputs containing NUL bytes carry an explicit length, because a plain literal would end at the
// first one. Two 16-byte integers catch truncation: a 1 followed by eight zero bytes is 2^64,
// whose low half reads as 0, and eight zeros followed by eight FF bytes are 2^64 - 1, whose low
// half reads as -1. The trailer case swaps the final eight bytes, the table position, for 2^30,
// far beyond the end. In the cycles an array refers to itself, directly or through a second array.
INSTANTIATE_TEST_SUITE_P(
    Inputs, PropertyListMalformed,
    ::testing::Values(
        Malformed{"empty", QByteArray()}, Malformed{"blank", "  \n"},
        Malformed{"garbage", "this is not a property list"},
        Malformed{"randomBytes", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        Malformed{"htmlRoot", "<html><body><p>hi</p></body></html>"},
        Malformed{"bareValueWithoutPlist", "<dict/>"}, Malformed{"emptyPlist", inPlist("")},
        Malformed{"twoValues", inPlist("<string>a</string><string>b</string>")},
        Malformed{"unclosedDict", inPlist("<dict><key>a</key><string>b</string>")},
        Malformed{"keyWithoutValue", inPlist("<dict><key>a</key></dict>")},
        Malformed{"valueWithoutKey", inPlist("<dict><string>b</string></dict>")},
        Malformed{"twoKeys", inPlist("<dict><key>a</key><key>b</key><true/></dict>")},
        Malformed{"keyInArray", inPlist("<array><key>a</key></array>")},
        Malformed{"keyAsRoot", inPlist("<key>a</key>")},
        Malformed{"unknownElement", inPlist("<dict><key>a</key><number>1</number></dict>")},
        Malformed{"elementInsideString", inPlist("<string>a<b/>c</string>")},
        Malformed{"textInDict", inPlist("<dict>loose<key>a</key><true/></dict>")},
        Malformed{"textInTrue", inPlist("<true>yes</true>")},
        Malformed{"integerNotANumber", inPlist("<integer>abc</integer>")},
        Malformed{"integerEmpty", inPlist("<integer></integer>")},
        Malformed{"integerHalf", inPlist("<integer>1.5</integer>")},
        Malformed{"integerJustSign", inPlist("<integer>-</integer>")},
        Malformed{"integerAboveInt64", inPlist("<integer>9223372036854775808</integer>")},
        Malformed{"integerBelowInt64", inPlist("<integer>-9223372036854775809</integer>")},
        Malformed{"integerFarBelow", inPlist("<integer>-99999999999999999999</integer>")},
        Malformed{"realNotANumber", inPlist("<real>abc</real>")},
        Malformed{"realEmpty", inPlist("<real/>")},
        Malformed{"dateNotADate", inPlist("<date>yesterday</date>")},
        Malformed{"dateNoSuchDay", inPlist("<date>2023-02-30T00:00:00Z</date>")},
        Malformed{"dateWithoutZone", inPlist("<date>2023-02-03T00:00:00</date>")},
        Malformed{"dataNotBase64", inPlist("<data>!!!!</data>")},
        Malformed{"undeclaredEntity", inPlist("<string>&nbsp;</string>")},
        Malformed{"forbiddenCharacterReference", inPlist("<string>&#1;</string>")},
        Malformed{"surrogateCharacterReference", inPlist("<string>&#xD800;</string>")},
        Malformed{"invalidUtf8", inPlist("<string>\xC3\x28 \xFF</string>")},
        Malformed{"mismatchedTags", inPlist("<array></dict>")},
        Malformed{"contentAfterPlist", inPlist("<true/>") + "<true/>"},
        Malformed{"xmlOneLevelTooDeep", nestedXml(PropertyList::maximumNestingDepth + 1)},
        Malformed{"binaryHeaderOnly", "bplist00"},
        Malformed{"binaryGarbage", "bplist00" + QByteArray(64, '\x7f')},
        Malformed{
            "binaryTrailerOutside",
            binaryFromObjects({QByteArray(1, char(0x09))}).chopped(8) + bigEndian(1u << 30, 8)},
        Malformed{"binaryReferenceToMissingObject",
                  binaryFromObjects({char(0xA1) + bigEndian(7, 4)})},
        Malformed{"binaryCycle", binaryFromObjects({char(0xA1) + bigEndian(0, 4)})},
        Malformed{"binaryIndirectCycle",
                  binaryFromObjects({char(0xA1) + bigEndian(1, 4), char(0xA1) + bigEndian(0, 4)})},
        Malformed{"binaryArrayLongerThanFile",
                  binaryFromObjects({char(0xAF) + QByteArray(1, char(0x13)) +
                                     bigEndian(0xFFFFFFFFFFFFull, 8)})},
        Malformed{"binaryOneLevelTooDeep", nestedBinary(PropertyList::maximumNestingDepth + 1)},
        Malformed{"binaryIntegerBeyond64Bits", binaryFromObjects({char(0x14) + QByteArray(7, '\0') +
                                                                  char(1) + QByteArray(8, '\0')})},
        Malformed{"binaryUnsignedAboveInt64", binaryFromObjects({char(0x14) + QByteArray(8, '\0') +
                                                                 QByteArray(8, char(0xFF))})},
        // libplist aborts on a UTF-16 U+0000 and cuts ASCII text short at a NUL byte.
        Malformed{"binaryUtf16TextHoldingNul", binaryFromObjects({QByteArray("\x62\0a\0\0", 5)})},
        Malformed{"binaryUtf16KeyHoldingNul",
                  binaryFromObjects({char(0xD1) + bigEndian(1, 4) + bigEndian(2, 4),
                                     QByteArray("\x62\0a\0\0", 5), "\x51k"})},
        Malformed{"binaryAsciiTextHoldingNul",
                  binaryFromObjects({char(0x53) + QByteArray("a\0c", 3)})},
        Malformed{"binaryTextLongerThanFile",
                  binaryFromObjects({QByteArray("\x5F\x10\x40") + "abc"})},
        Malformed{"binaryDateFarFuture", binaryDate(1e12)},
        Malformed{"binaryDateNotANumber", binaryDate(std::nan(""))},
        Malformed{"binaryKeyThatIsAnInteger",
                  binaryFromObjects({char(0xD1) + bigEndian(1, 4) + bigEndian(1, 4), "\x10\x01"})},
        Malformed{"binaryKeyThatIsAnArray",
                  binaryFromObjects({char(0xD1) + bigEndian(1, 4) + bigEndian(2, 4),
                                     QByteArray(1, char(0xA0)), "\x51k"})},
        Malformed{"binaryNull", binaryFromObjects({QByteArray(1, '\0')})},
        Malformed{"binaryUid", binaryFromObjects({"\x80\x01"})},
        Malformed{"binaryRealOfOneByte", binaryFromObjects({"\x20\x01"})},
        Malformed{"binaryDataLongerThanFile",
                  binaryFromObjects({"\x4F\x10\x40" + QByteArray(3, 'x')})}),
    [](const auto& info) { return std::string(info.param.name); });

// Built when the test runs, not when tests are registered: every test process registers them all.
TEST(PropertyListTest, veryDeepDocumentsAreErrorsNotCrashes) {
    // At these depths, parsing or destroying the tree with one call per level could exhaust the
    // stack, which would end the whole test process. Each level takes only 15 bytes of XML or 9
    // bytes of binary, so both documents stay below 2 MB.
    for (const QByteArray& bytes : {nestedXml(100000), nestedBinary(200000)}) {
        QString error;
        EXPECT_FALSE(PropertyList::parse(bytes, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

// Counterpart of the cases one level too deep: exactly the limit must work in the writer and in
// both readers. The hand-made forms show that the readers accept it independently of what toXml
// produces.
TEST(PropertyListTest, deepestAllowedNestingIsWrittenAndRead) {
    const int depth = PropertyList::maximumNestingDepth;
    const auto written = nested(depth).toXml();
    ASSERT_TRUE(written);
    for (const QByteArray& bytes : {*written, nestedXml(depth), nestedBinary(depth)}) {
        QString error;
        const auto parsed = PropertyList::parse(bytes, &error);
        ASSERT_TRUE(parsed) << error.toStdString();
        EXPECT_TRUE(*parsed == nested(depth));
    }
}

TEST(PropertyListTest, everyTruncationOfADocumentIsAnError) {
    const PropertyList document(Dictionary{{"name", "Work"},
                                           {"apps", Array{"a.desktop", "b.desktop"}},
                                           {"count", -7},
                                           {"ratio", 0.25},
                                           {"when", utc(2022, 3, 4, 5, 6, 7)},
                                           {"icon", QByteArray("\x01\x02\x03", 3)},
                                           {"on", true}});
    const QByteArray xml = *document.toXml();
    // Converted once from the complete XML, so every cut below is made in a document known to be
    // whole.
    const QByteArray binary = binaryOf(xml);
    // Anything shorter than the closing tag of the XML, and any prefix of the binary form.
    const qsizetype xmlEnd = xml.lastIndexOf("</plist>");
    // The cuts stop where the closing tag begins.
    for (qsizetype length = 0; length < xmlEnd; ++length) {
        EXPECT_FALSE(PropertyList::parse(xml.left(length))) << "XML cut at " << length;
    }
    // The trailer is located from the end of the data, so with even one byte gone the reader takes
    // the wrong 32 bytes for it.
    for (qsizetype length = 0; length < binary.size(); ++length) {
        EXPECT_FALSE(PropertyList::parse(binary.left(length))) << "binary cut at " << length;
    }
    // Confirms that the refusals above come from the cuts and not from something in the document.
    EXPECT_TRUE(PropertyList::parse(binary));
}

// Shared objects are no way around the limits: they count wherever they are used.
TEST(PropertyListTest, sharedObjectsCountWhereverTheyAreUsed) {
    // Chains at the boundary are sized from this limit: {256, limit - 256} is 1 + 256 + limit -
    // 256 = limit + 1 deep, although each chain is shorter than the limit by itself.
    const int limit = PropertyList::maximumNestingDepth;
    // The problem field is a fragment the message must contain, so a document refused for some
    // other reason still fails the test. Doubling 20 times gives 2^21 - 1 = 2,097,151 values.
    // Doubling 64 times gives 2^65 - 1, more than a 64-bit counter holds, so counting must not
    // wrap round to a small number.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* problem;
    } refused[] = {
        {"40 chains of 500", chainedBinary(std::vector<int>(40, 500)), "nested more deeply"},
        {"two chains of 400", chainedBinary({400, 400}), "nested more deeply"},
        {"one level past the limit", chainedBinary({256, limit - 256}), "nested more deeply"},
        {"doubling 20 times", doublingBinary(20), "values"},
        {"doubling 26 times", doublingBinary(26), "values"},
        {"doubling 64 times", doublingBinary(64), "values"},
        {"doubling 500 times", doublingBinary(500), "values"},
        {"one value past the limit", widelySharedBinary(1000, 1998, 1000), "values"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(PropertyList::parse(c.bytes, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.problem))) << error.toStdString();
    }

    // The largest shapes that still pass, with the depth and value count expected after expansion.
    // Doubling 19 times gives 2^20 - 1 = 1,048,575 values. The wide shape gives 1 + 1000 * 1999 +
    // 999 = 2,000,000, and one more loose reference, as in the refused list, goes over the limit.
    const struct {
        const char* name;
        QByteArray bytes;
        int depth;
        std::int64_t values;
    } accepted[] = {
        // The top, the first chain and its integer, the second chain with the first again.
        {"chains as deep as the limit", chainedBinary({256, limit - 257}), limit,
         1 + 257 + (limit - 257) + 257},
        {"doubling 19 times", doublingBinary(19), 19, (1 << 20) - 1},
        {"as many values as the limit", widelySharedBinary(1000, 1998, 999), 2,
         PropertyList::maximumNodeCount},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.name);
        QString error;
        const auto parsed = PropertyList::parse(c.bytes, &error);
        ASSERT_TRUE(parsed) << error.toStdString();
        // Measured on the parsed tree, so a shared object must appear in full at each place that
        // refers to it.
        EXPECT_EQ(measure(*parsed), std::pair(c.values, c.depth));
    }
}

// Every written line is indented by its depth: many values deep down would make a document
// larger than readFile takes, so it is not written at all.
TEST(PropertyListTest, aDocumentTooLargeToReadBackIsNotWritten) {
    // Puts the same 150000 booleans at a chosen depth, so the two documents below differ in
    // indentation and hardly at all in value count. Even at one character per level, depth 500
    // needs 75 million characters of indentation, against 1.5 million at depth 10.
    auto buried = [](int depth) {
        PropertyList value = Array(150000, PropertyList(true));
        for (int i = 1; i < depth; ++i) {
            Array outer;
            outer.push_back(std::move(value));  // a braced list would copy it
            value = std::move(outer);
        }
        return value;
    };
    QString error;
    EXPECT_FALSE(buried(500).toXml(&error));
    // The message shows that the size stopped the writer, not the nesting limit.
    EXPECT_TRUE(error.contains(QLatin1String("written as more than"))) << error.toStdString();
    const auto shallow = buried(10).toXml(&error);
    ASSERT_TRUE(shallow) << error.toStdString();
    EXPECT_TRUE(PropertyList::parse(*shallow) == buried(10));
}

// As a preferences file or a downloaded bundle's Info.plist, read from disk.
TEST(PropertyListTest, aCraftedFileIsRefusedWhenRead) {
    QTemporaryDir dir;
    QFile file(dir.filePath("Info.plist"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // About 20000 small arrays, none of whose chains is longer than 500, that come to 1 + 40 * 500
    // = 20001 levels when followed through. The file itself stays small, so it has to be the
    // nesting check that refuses it.
    file.write(chainedBinary(std::vector<int>(40, 500)));
    file.close();
    QString error;
    EXPECT_FALSE(PropertyList::readFile(file.fileName(), &error));
    EXPECT_TRUE(error.contains(QLatin1String("nested more deeply"))) << error.toStdString();
}

// As many values as the limit are read from the binary form above; XML counts the same way.
TEST(PropertyListTest, xmlHoldsAtMostTheLimitOfValues) {
    // The enclosing array counts as a value too, so this document holds exactly one more than the
    // limit.
    const QByteArray xml = "<plist><array>" +
                           QByteArray("<true/>").repeated(PropertyList::maximumNodeCount) +
                           "</array></plist>";
    QString error;
    EXPECT_FALSE(PropertyList::parse(xml, &error));
    EXPECT_TRUE(error.contains(QLatin1String("values"))) << error.toStdString();
}

// Shapes other writers make: a float, a set, short unsigned integers, a key shared as a value,
// and control characters in text, which XML cannot carry but the binary form can.
TEST(PropertyListTest, readsEveryBinaryShape) {
    // The bit pattern of the float is copied out as an integer so that bigEndian can write it as a
    // 4-byte real.
    float half = 0.5f;
    std::uint32_t halfBits;
    std::memcpy(&halfBits, &half, sizeof halfBits);
    auto references = [](std::initializer_list<std::uint64_t> objects) {
        QByteArray bytes;
        for (std::uint64_t object : objects) {
            bytes += bigEndian(object, 4);
        }
        return bytes;
    };
    // A dictionary lists all its key references first and then the values in the same order, so
    // key 1 goes with object 7, key 2 with object 8, and so on. Object 1 is both the key "r" and
    // the value of the fifth entry. The set at object 8 becomes an array and keeps both of its
    // equal members. Integers of one or two bytes are unsigned: FF FE reads as 65534, not -2, and
    // FF as 255, not -1.
    const QByteArray bytes = binaryFromObjects({
        char(0xD6) + references({1, 2, 3, 4, 5, 6}) + references({7, 8, 9, 10, 1, 11}),
        "\x51r",
        "\x51s",
        "\x51u",
        "\x51k",
        QByteArray("\x63\0c\0\x01\0\x1b", 7),
        "\x51n",
        char(0x22) + bigEndian(halfBits, 4),
        char(0xC2) + references({9, 9}),
        "\x11\xFF\xFE",
        "\x54\x01\x02\x7f\x08",
        "\x10\xFF",
    });
    QString error;
    const auto parsed = PropertyList::parse(bytes, &error);
    ASSERT_TRUE(parsed) << error.toStdString();
    const QString controls = QStringLiteral("\u0001\u0002\u007f\u0008");
    EXPECT_TRUE(*parsed == PropertyList(Dictionary{
                               {"r", 0.5},
                               {"s", Array{65534, 65534}},
                               {"u", 65534},
                               {"k", controls},
                               {QStringLiteral("c\u0001\u001b"), "r"},
                               {"n", 255},
                           }));
    // A value that parsed without trouble can still be refused by the writer, so reading a binary
    // document does not mean it can be saved as XML.
    EXPECT_FALSE(parsed->toXml());
}

}  // namespace
}  // namespace pellora::platform
