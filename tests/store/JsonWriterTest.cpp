/*
 * Checks the exact layout of JsonWriter's two styles and the key order of a group written for a
 * backup. writeSample() sends the same calls to a compact and a pretty writer, so the two results
 * may differ in white space alone. The group test writes an AppGroup with sorted keys, walks the
 * keys with one JsonReader and rebuilds the group with a second.
 */
#include "store/JsonWriter.h"

#include "store/AppGroup.h"
#include "store/JsonReader.h"
#include "support/QtPrinting.h"

#include <gtest/gtest.h>

#include <limits>

namespace pellora {
namespace {

// The accented key must appear as plain UTF-8 and the line break as an escape in both styles, so a
// real line break in the pretty text can come only from the layout.
void writeSample(JsonWriter& writer) {
    writer.beginObject();
    writer.key(QLatin1String("a"));
    writer.beginArray();
    writer.value(std::int64_t{1});
    writer.value(std::numeric_limits<std::int64_t>::max());
    writer.endArray();
    writer.key(QLatin1String("empty"));
    writer.beginObject();
    writer.endObject();
    writer.key(QLatin1String("none"));
    writer.beginArray();
    writer.endArray();
    writer.key(QStringLiteral("t\u00E9xt"));
    writer.value(QStringLiteral("line\nbreak"));
    writer.endObject();
}

TEST(JsonWriterTest, PrettyTextHasOneMemberPerLineAndEmptyContainersOnTheirLine) {
    JsonWriter compact;
    writeSample(compact);
    EXPECT_EQ(compact.bytes(), QByteArray("{\"a\":[1,9223372036854775807],\"empty\":{},\"none\":[],"
                                          "\"t\xC3\xA9xt\":\"line\\nbreak\"}"));

    JsonWriter pretty(0, JsonWriter::Style::pretty);
    writeSample(pretty);
    EXPECT_EQ(pretty.bytes(), QByteArray("{\n"
                                         "  \"a\": [\n"
                                         "    1,\n"
                                         "    9223372036854775807\n"
                                         "  ],\n"
                                         "  \"empty\": {},\n"
                                         "  \"none\": [],\n"
                                         "  \"t\xC3\xA9xt\": \"line\\nbreak\"\n"
                                         "}"));
}

// A backup lists every key of a group and of its items in byte order, and reads back the same.
TEST(JsonWriterTest, GroupsWrittenWithSortedKeysReadBackEqual) {
    AppGroup group =
        AppGroup::created(QStringLiteral("Work"), QStringLiteral("💼"),
                          {{QStringLiteral("Mail"), QStringLiteral("org.example.Mail")}});
    group.iconColor = QStringLiteral("#1E90FF");
    group.iconName = QStringLiteral("star");
    // The smallest 64-bit integer must survive the round trip without turning into a double.
    group.popupColumns = std::numeric_limits<std::int64_t>::min();
    group.popupMaxRows = 2;
    group.popupShowsTitles = false;
    group.popupAnchor = PopupAnchor::dockIcon;

    JsonWriter writer;
    group.write(writer, AppGroup::KeyOrder::sorted);
    const QByteArray json = writer.bytes();

    JsonReader keys(json);
    ASSERT_TRUE(keys.beginObject());
    QList<QByteArray> seen;
    // The value behind a key has to be consumed before the next nextKey(), so one branch steps
    // through it and the other skips it.
    while (std::optional<QByteArrayView> key = keys.nextKey()) {
        seen.append(key->toByteArray());
        if (seen.back() == "apps") {
            ASSERT_TRUE(keys.beginArray());
            ASSERT_TRUE(keys.hasNextElement());
            ASSERT_TRUE(keys.beginObject());
            EXPECT_EQ(keys.nextKey()->toByteArray(), QByteArray("bundleID"));
            keys.skipValue();
            EXPECT_EQ(keys.nextKey()->toByteArray(), QByteArray("name"));
            keys.skipValue();
            // These two false results take the item's closing brace and the closing bracket of the
            // list, which brings the reader back to the keys of the group.
            EXPECT_FALSE(keys.nextKey());
            EXPECT_FALSE(keys.hasNextElement());
        } else {
            keys.skipValue();
        }
    }
    // The count is needed beside the order check, because a list with keys left out, or an empty
    // one, would also be sorted.
    EXPECT_EQ(seen.size(), 14);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    // The first reader has used up the text, so reading the group back needs a fresh one.
    JsonReader reader(json);
    EXPECT_EQ(AppGroup::read(reader), group);
    EXPECT_TRUE(reader.atEnd());
}

}  // namespace
}  // namespace pellora
