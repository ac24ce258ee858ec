/*
 * Drives JsonReader over JSON text and checks what it yields, what it refuses and how it behaves
 * after a failure. For the table tests, dump() walks the reader recursively and turns the values
 * into one canonical string, and parse() adds the demand that nothing follows the top value. Other
 * tests call the reader step by step, because skipping, scalar reads and raw key bytes do not show
 * up in that string. The last tests go the other way: they build text with JsonWriter and check
 * its bytes, in one case also by reading the text back through Qt's parser and parse().
 */
#include "store/AppGroup.h"
#include "store/JsonReader.h"
#include "store/JsonWriter.h"
#include "support/QtPrinting.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>

namespace pellora {
namespace {

using Kind = JsonReader::Kind;

// A canonical text of what the reader sees, or nothing when it fails.
std::optional<QString> dump(JsonReader& reader) {
    // peek() reports the kind without taking the value, so the read or begin call in the matching
    // branch still finds it.
    const std::optional<Kind> kind = reader.peek();
    if (!kind) {
        return std::nullopt;
    }
    switch (*kind) {
        case Kind::null:
            return reader.readNull() ? std::optional<QString>(QStringLiteral("null"))
                                     : std::nullopt;
        case Kind::boolean: {
            const auto value = reader.readBoolean();
            return value ? std::optional<QString>(*value ? QStringLiteral("true")
                                                         : QStringLiteral("false"))
                         : std::nullopt;
        }
        case Kind::number: {
            const auto value = reader.readNumber();
            // An out-of-range number such as 1e400 ends here: it has kind number but no value.
            if (!value) {
                return std::nullopt;
            }
            // The prefix keeps integers and doubles apart: 4 gives i4, while 4.0 gives d4.
            // Seventeen significant digits are enough to tell two different doubles apart.
            return value->isInteger ? QStringLiteral("i%1").arg(value->integer)
                                    : QStringLiteral("d%1").arg(value->real, 0, 'g', 17);
        }
        case Kind::string: {
            const auto value = reader.readString();
            // The angle brackets make an empty string or a space at either end visible in the
            // result.
            return value ? std::optional<QString>(QLatin1Char('<') + *value + QLatin1Char('>'))
                         : std::nullopt;
        }
        case Kind::array: {
            QString text = QStringLiteral("[");
            // The result is not looked at here. A refused array, such as one nested too deep, is
            // caught by failed() after the loop.
            reader.beginArray();
            while (reader.hasNextElement()) {
                const auto element = dump(reader);
                if (!element) {
                    return std::nullopt;
                }
                text += *element + QLatin1Char(' ');
            }
            // hasNextElement() returns false at the closing bracket and also on an error, as in [1
            // 2], so failed() has to tell the two apart.
            return reader.failed() ? std::nullopt : std::optional<QString>(text + QLatin1Char(']'));
        }
        case Kind::object: {
            QString text = QStringLiteral("{");
            reader.beginObject();
            // The loop tests whether there is a key, not whether it has text, so an empty key
            // still counts: {"":0} gives {=i0 }.
            while (const auto key = reader.nextKey()) {
                // The key arrives as a view that owns no bytes, so it is copied into a QString
                // before the recursive call moves the reader on.
                const QString name = QString::fromUtf8(*key);
                const auto value = dump(reader);
                if (!value) {
                    return std::nullopt;
                }
                text += name + QLatin1Char('=') + *value + QLatin1Char(' ');
            }
            return reader.failed() ? std::nullopt : std::optional<QString>(text + QLatin1Char('}'));
        }
    }
    // The cases above all return, so this is reached only by a kind that has no case.
    return std::nullopt;
}

// Accepts one complete value and nothing after it but white space. In "[1] x" dump() succeeds on
// the array, and atEnd() then turns the result into nothing.
std::optional<QString> parse(const QByteArray& json) {
    JsonReader reader(json);
    const std::optional<QString> text = dump(reader);
    if (!text || !reader.atEnd()) {
        return std::nullopt;
    }
    return text;
}

// Elements and members are followed by a space in the expected text, so [1] reads as "[i1 ]". The
// number rows sit on the edges: 9223372036854775807 is the largest 64-bit integer and stays one,
// and the next number up becomes a double. A 1 with 400 zeros and e-800 is 1e-400, which is zero
// as a double, while the same digits with e-300 are 1e100, so digits and exponent must be weighed
// together.
TEST(JsonReader, ReadsWellFormedText) {
    const struct {
        QByteArray json;
        QString expected;
    } cases[] = {
        {" [ 1 , true,false , null ] \n", "[i1 true false null ]"},
        {"{}", "{}"},
        {"[]", "[]"},
        {"\"top\"", "<top>"},
        {"{\"a\":{\"b\":[{}]},\"\":0}", "{a={b=[{} ] } =i0 }"},
        {R"(["\"\\\/\b\f\n\r\t"])", QStringLiteral("[<\"\\/\b\f\n\r\t> ]")},
        {R"(["\u00e9\u0041\u20AC"])", QStringLiteral("[<\u00e9A\u20ac> ]")},
        {R"(["\ud83d\ude00"])", QStringLiteral("[<\U0001F600> ]")},
        {"[\"caf\xc3\xa9 \xf0\x9f\x98\x80\"]", QStringLiteral("[<caf\u00e9 \U0001F600> ]")},
        {R"(["\u0000"])", QStringLiteral("[<") + QChar(0) + QStringLiteral("> ]")},
        {"[0, -0, 12, -12, 9223372036854775807, -9223372036854775808]",
         "[i0 i0 i12 i-12 i9223372036854775807 i-9223372036854775808 ]"},
        {"[1.5, 1e2, 1E+2, 25e-1, 4.0, -0.5]", "[d1.5 d100 d100 d2.5 d4 d-0.5 ]"},
        {"[9223372036854775808]", "[d9.2233720368547758e+18 ]"},
        {"[1e-400]", "[d0 ]"},
        // Too small for a double is zero, however it is written.
        {"[-1e-400, 1E-400]", "[d0 d0 ]"},
        {"[0." + QByteArray(400, '0') + "1]", "[d0 ]"},
        {"[-0." + QByteArray(400, '0') + "1e+20]", "[d0 ]"},
        {"[1" + QByteArray(400, '0') + "e-800]", "[d0 ]"},
        {"[1" + QByteArray(400, '0') + "e-300]", "[d1e+100 ]"},
        {"{\"k\\u0065y\":1}", "{key=i1 }"},
    };
    for (const auto& c : cases) {
        // The rows share one check, so the trace is what names the text that failed.
        SCOPED_TRACE(c.json.toStdString());
        EXPECT_EQ(parse(c.json), c.expected);
    }
}

// In the range rows the value counts, not the length of the text: 1 with 400 zeros and e-1 is
// 1e399, and 0.00001e400 is 1e395, both above the largest double of about 1.8e308. The last row
// gives its length as 4 so that the zero byte after the array belongs to the text; without the
// length QByteArray would stop before it.
TEST(JsonReader, RefusesMalformedText) {
    const QByteArray cases[] = {
        "",
        "   ",
        "[1,]",
        "{\"a\":1,}",
        "[01]",
        "[1.]",
        "[.5]",
        "[+1]",
        "[-]",
        "[1e]",
        "[1e400]",
        "[-1e400]",
        // Too large for a double is no number, however it is written.
        "[1" + QByteArray(400, '0') + "]",
        "[1" + QByteArray(400, '0') + ".5]",
        "[1" + QByteArray(400, '0') + "e-1]",
        "[0.00001e400]",
        "[tru]",
        "[nul]",
        "['a']",
        "{a:1}",
        "[1 2]",
        "{\"a\" 1}",
        "{\"a\":1 \"b\":2}",
        "[1]]",
        "[1] x",
        "[1",
        "{\"a\":",
        "[\"open]",
        "[/* no */1]",
        "[\"tab\there\"]",
        "[\"line\nbreak\"]",
        "[\"\\x41\"]",
        "[\"\\u12\"]",
        "[\"\\u12G4\"]",
        "[\"\\ud800\"]",
        "[\"\\udc00\"]",
        "[\"\\ud800\\u0041\"]",
        "[\"\\ud800x\"]",
        "[\"\xc0\x80\"]",          // overlong
        "[\"\xe0\x80\xaf\"]",      // overlong
        "[\"\xed\xa0\x80\"]",      // an encoded surrogate
        "[\"\xf4\x90\x80\x80\"]",  // beyond U+10FFFF
        "[\"\x80\"]",              // a lone continuation byte
        "[\"\xc3\"]",              // cut short
        "[\"\xff\"]",
        "\xef\xbb\xbf[]",  // a byte-order mark
        QByteArray("[1]\0", 4),
    };
    for (const QByteArray& json : cases) {
        SCOPED_TRACE(json.toStdString());
        EXPECT_EQ(parse(json), std::nullopt);
    }
    // A failed reader stays failed.
    JsonReader reader("[x]");
    // These two calls bring the reader to the x, which starts no value. Once readNumber() has
    // refused it, peek() must yield nothing and atEnd() must stay false.
    reader.beginArray();
    reader.hasNextElement();
    EXPECT_FALSE(reader.readNumber());
    EXPECT_TRUE(reader.failed());
    EXPECT_FALSE(reader.peek());
    EXPECT_FALSE(reader.atEnd());
}

TEST(JsonReader, NestingIsLimitedAlsoWhenSkipping) {
    // nested(2) is "[[]]". A depth of 512 is the deepest that is accepted, so 512 and 513 test
    // both sides of the limit.
    auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    EXPECT_TRUE(parse(nested(512)));
    EXPECT_FALSE(parse(nested(513)));

    // The surrounding object is a level of its own, so 511 arrays inside it reach exactly 512.
    const QByteArray deepValue = "{\"skip\":" + nested(511) + ",\"after\":7}";
    JsonReader shallow(deepValue);
    ASSERT_TRUE(shallow.beginObject());
    ASSERT_TRUE(shallow.nextKey());
    EXPECT_TRUE(shallow.skipValue());
    // skipValue() must stop right behind the skipped value, or the next key would not be found
    // here.
    const auto after = shallow.nextKey();
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, QByteArrayView("after"));
    EXPECT_EQ(shallow.readNumber()->integer, 7);
    // The reader has no separate call to end an object: the nextKey() that finds no more keys
    // takes the closing brace, and atEnd() can hold after that.
    EXPECT_FALSE(shallow.nextKey());
    EXPECT_TRUE(shallow.atEnd());

    // One array more makes 513 levels with the object, so skipping must fail just as reading does.
    const QByteArray tooDeep = "{\"skip\":" + nested(512) + "}";
    JsonReader deep(tooDeep);
    deep.beginObject();
    deep.nextKey();
    EXPECT_FALSE(deep.skipValue());
    EXPECT_TRUE(deep.failed());
}

TEST(JsonReader, SkipsMixedValuesAndReadsScalars) {
    JsonReader reader(
        R"({"a":[1,{"b":[true,null,"x\"]"]},-2.5e3],"c":"text","d":{"e":{}},"f":-4})");
    ASSERT_TRUE(reader.beginObject());
    ASSERT_TRUE(reader.nextKey());
    // For an array or object readScalar() reports the kind and passes over the whole value, so the
    // next key is "c". The string inside holds an escaped quote and a bracket, which must not be
    // taken for the end of the string or of the array.
    const auto skipped = reader.readScalar();
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->kind, Kind::array);
    ASSERT_TRUE(reader.nextKey());
    const auto text = reader.readScalar();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->kind, Kind::string);
    EXPECT_EQ(text->string, QStringLiteral("text"));
    ASSERT_TRUE(reader.nextKey());
    EXPECT_EQ(reader.readScalar()->kind, Kind::object);
    ASSERT_TRUE(reader.nextKey());
    const auto number = reader.readScalar();
    EXPECT_TRUE(number->number.isInteger);
    EXPECT_EQ(number->number.integer, -4);
    EXPECT_FALSE(reader.nextKey());
    EXPECT_TRUE(reader.atEnd());
}

// U+FEFF inside a string is text; only the groups file's own leading mark means nothing.
TEST(JsonReader, KeepsAByteOrderMarkInsideStrings) {
    // One UTF-16 unit, which is the three bytes EF BB BF in UTF-8.
    const QString mark(QChar(0xFEFF));
    const struct {
        QByteArray json;
        QString expected;
    } strings[] = {
        {"\"\xef\xbb\xbfWork\"", mark + "Work"},
        {R"("\ufeffWork")", mark + "Work"},
        {"\"\xef\xbb\xbf\"", mark},
        {"\"caf\xc3\xa9 \xef\xbb\xbf\"", QStringLiteral("caf\u00e9 ") + mark},
    };
    for (const auto& c : strings) {
        SCOPED_TRACE(c.json.toStdString());
        JsonReader reader(c.json);
        EXPECT_EQ(reader.readString(), c.expected);
        EXPECT_TRUE(reader.atEnd());
    }

    JsonReader keyed("{\"\xef\xbb\xbfname\":\"\xef\xbb\xbfx\"}");
    ASSERT_TRUE(keyed.beginObject());
    const auto key = keyed.nextKey();
    ASSERT_TRUE(key);
    // Keys are compared as UTF-8 bytes, so the mark shows up as three bytes in front of the name.
    EXPECT_EQ(*key, QByteArrayView("\xef\xbb\xbfname"));
    EXPECT_EQ(keyed.readScalar()->string, mark + "x");

    // The first mark stands before the array, where decodeList() passes over it, although
    // JsonReader itself refuses such text. The marks in the name and the emoji are content and
    // must survive.
    const QByteArray file =
        "\xef\xbb\xbf[{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\","
        "\"name\":\"\xef\xbb\xbfWork\",\"emoji\":\"\\ufeff\",\"apps\":[]}]";
    const auto groups = AppGroup::decodeList(file);
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 1);
    EXPECT_EQ(groups->front().name, mark + "Work");
    EXPECT_EQ(groups->front().emoji, mark);
    // A key that only looks like "name" is another key, so this group has no name.
    EXPECT_FALSE(
        AppGroup::decodeList("[{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\","
                             "\"\xef\xbb\xbfname\":\"W\",\"emoji\":\"x\",\"apps\":[]}]"));
}

TEST(JsonWriter, WritesCompactEscapedTextThatReadsBack) {
    // Quotes, backslashes and the control characters 0 to 31 need escaping in JSON; the slash and
    // the non-ASCII characters do not.
    QString awkward = QStringLiteral("quote\" back\\ slash/ \U0001F600 caf\u00e9 \u20ac");
    for (char16_t c = 0; c < 0x20; ++c) {
        awkward += QChar(c);
    }
    JsonWriter writer;
    writer.beginObject();
    writer.key(QLatin1String("text"));
    writer.value(awkward);
    writer.key(QLatin1String("list"));
    writer.beginArray();
    writer.value(true);
    // The smallest 64-bit integer is written as a subtraction because 9223372036854775808 does not
    // fit the type before the minus sign is applied.
    writer.value(std::int64_t(-9223372036854775807 - 1));
    writer.null();
    writer.beginObject();
    writer.endObject();
    // The byte E9 is é in Latin-1 and must come out as the two UTF-8 bytes C3 A9.
    writer.value(QLatin1String("latin \xe9"));
    writer.endArray();
    writer.endObject();
    const QByteArray json = writer.bytes();
    EXPECT_FALSE(json.contains(' ' + QByteArray("\n")));
    EXPECT_TRUE(json.startsWith(R"({"text":"quote\" back\\ slash/ )"));
    EXPECT_TRUE(json.contains("\\u0000"));
    EXPECT_TRUE(json.contains("\\n"));

    // Qt's parser serves as an independent judge, so a mistake shared by JsonWriter and JsonReader
    // would still show.
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(json, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    EXPECT_EQ(object.value("text").toString(), awkward);
    // Both sides are cut to their last 33 bytes, with é counting as two, so the comparison starts
    // at the digits 036854775808 and runs to the closing brace.
    EXPECT_EQ(json.right(33),
              QByteArray(R"(,[true,-9223372036854775808,null,{},"latin é"]})").right(33));
    EXPECT_EQ(parse(json).has_value(), true);
}

TEST(JsonWriter, AnUnpairedSurrogateIsWrittenAsTheReplacementCharacter) {
    JsonWriter writer;
    writer.beginArray();
    // A high surrogate followed by a letter and a low one with nothing before it are both
    // unpaired. The letter between them must be kept.
    writer.value(QString(QChar(0xD800)) + QLatin1Char('a') + QChar(0xDC00));
    writer.endArray();
    // The literal is split before the a because a hex escape takes in the hex digits that follow,
    // and a is one of them.
    EXPECT_EQ(writer.bytes(), QByteArray("[\"\xef\xbf\xbd"
                                         "a\xef\xbf\xbd\"]"));
}

}  // namespace
}  // namespace pellora
