/*
 * Pins down the JSON form of AppGroup and AppItem: what is accepted, what falls back to a default,
 * what makes a whole list unreadable, and what is written. Most reading tests build one object
 * with groupJson, adding keys that override the valid ones, and pass it through readGroup to
 * AppGroup::decodeList, so single groups are tested by way of the list reader. The writing tests
 * go through toJson and encodeList and back. The last tests cover the values of a new group and
 * the equality and hashing of items.
 */
#include "store/AppGroup.h"
#include "store/UuidText.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string_view>

namespace pellora {
namespace {

// Upper case, the form in which uuidString writes, so it serves both as input and as the expected
// output.
const QString someID = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");

// One group object around `extra`, with the required keys in place unless `extra` replaces
// them (the last of a repeated key counts).
QByteArray groupJson(const QString& extra = {}) {
    // The object is left open here and closed at the end. The id is filled in before `extra` is
    // joined on, so a percent sign in `extra` is never taken as a placeholder.
    QString text = QStringLiteral(R"({"id":"%1","name":"Work","emoji":"💼","apps":[])").arg(someID);
    if (!extra.isEmpty()) {
        text += QLatin1Char(',') + extra;
    }
    return (text + QLatin1Char('}')).toUtf8();
}

// The one group of a list holding `json` exactly as written.
std::optional<AppGroup> readGroup(const QByteArray& json) {
    // The brackets are added to the raw bytes, without parsing, so repeated keys, escapes and odd
    // number forms reach the reader unchanged.
    const auto groups = AppGroup::decodeList('[' + json + ']');
    if (!groups) {
        return std::nullopt;
    }
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. value(0) gives a
    // default group if the list is empty, so a failure here does not read out of bounds.
    EXPECT_EQ(groups->size(), 1);
    return groups->value(0);
}

// Two levels of strictness. A wrong type in id, name, emoji, apps, isPinned, isStandalone,
// iconName or iconColor makes the group unreadable. A wrong type or unknown word in iconStyle,
// iconFill or a popup key only drops that value, leaving the default or nothing. Moving a key from
// one level to the other changes which stored files can still be read.
TEST(AppGroupReading, LenientRules) {
    using Check = std::function<void(const AppGroup&)>;
    // One row: the input, whether it can be read and, for readable input, what to look at in the
    // result.
    struct Case {
        const char* what;
        QByteArray json;
        bool readable;
        // Left empty for unreadable rows, which have no group to look at.
        Check check;
    };
    // Null counts as absent for the optional keys tried here, but not for a required key such as
    // name. Enum words are case-sensitive: "Grid" falls back to emoji. With a repeated key only
    // the last value is judged, so a bad value before a good one does no harm, while a good one
    // before a bad one does not help.
    const Case cases[] = {
        {"required keys only", groupJson(), true,
         [](const AppGroup& g) {
             // From here on, the values a group has when only the required keys are given. Later
             // rows rely on them as the fallback.
             EXPECT_EQ(g.id, *uuidFromString(someID));
             EXPECT_EQ(g.name, QStringLiteral("Work"));
             EXPECT_EQ(g.emoji, QStringLiteral("💼"));
             EXPECT_TRUE(g.apps.isEmpty());
             // The two flags are plain booleans, so an absent key cannot be told from false after
             // reading.
             EXPECT_FALSE(g.isPinned);
             EXPECT_FALSE(g.isStandalone);
             EXPECT_EQ(g.iconName, std::nullopt);
             EXPECT_EQ(g.iconStyle, GroupIconStyle::emoji);
             EXPECT_EQ(g.iconColor, std::nullopt);
             EXPECT_EQ(g.iconFill, GroupIconFill::solid);
             // The popup settings stay empty rather than taking a number or flag, so "not set"
             // remains different from 0 or false.
             EXPECT_EQ(g.popupColumns, std::nullopt);
             EXPECT_EQ(g.popupMaxRows, std::nullopt);
             EXPECT_EQ(g.popupShowsTitles, std::nullopt);
             EXPECT_EQ(g.popupAnchor, std::nullopt);
         }},
        {"no emoji",
         R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"W","apps":[]})",
         false,
         {}},
        {"no name",
         R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","emoji":"x","apps":[]})",
         false,
         {}},
        {"no apps",
         R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"W","emoji":"x"})",
         false,
         {}},
        {"no id", R"({"name":"W","emoji":"x","apps":[]})", false, {}},
        {"null name",
         R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":null,"emoji":"x","apps":[]})",
         false,
         {}},
        {"apps not an array",
         R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"W","emoji":"x","apps":{}})",
         false,
         {}},
        {"an app without bundleID",
         R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"W","emoji":"x","apps":[{"name":"Mail"}]})",
         false,
         {}},
        {"an app whose bundleID is a number",
         R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"W","emoji":"x","apps":[{"name":"M","bundleID":3}]})",
         false,
         {}},
        {"an app that is text",
         R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"W","emoji":"x","apps":["Mail"]})",
         false,
         {}},
        {"apps in order, extra keys of an app ignored",
         R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"W","emoji":"x","apps":[{"name":"Mail","bundleID":"com.apple.mail","x":1},{"name":"Notes","bundleID":"com.apple.Notes"}]})",
         true,
         [](const AppGroup& g) {
             // Compares the list as a whole, so order counts as well as content. The additional
             // key "x" of the first app leaves no trace.
             EXPECT_EQ(g.apps, (QList<AppItem>{
                                   {QStringLiteral("Mail"), QStringLiteral("com.apple.mail")},
                                   {QStringLiteral("Notes"), QStringLiteral("com.apple.Notes")}}));
         }},
        {"isPinned null", groupJson(R"("isPinned":null)"), true,
         [](const AppGroup& g) { EXPECT_FALSE(g.isPinned); }},
        {"isPinned true", groupJson(R"("isPinned":true)"), true,
         [](const AppGroup& g) { EXPECT_TRUE(g.isPinned); }},
        {"isPinned text", groupJson(R"("isPinned":"yes")"), false, {}},
        {"isPinned the number 1", groupJson(R"("isPinned":1)"), false, {}},
        {"isStandalone text", groupJson(R"("isStandalone":"true")"), false, {}},
        {"isStandalone true", groupJson(R"("isStandalone":true)"), true,
         [](const AppGroup& g) { EXPECT_TRUE(g.isStandalone); }},
        {"iconName null", groupJson(R"("iconName":null)"), true,
         [](const AppGroup& g) { EXPECT_EQ(g.iconName, std::nullopt); }},
        {"iconName a number", groupJson(R"("iconName":5)"), false, {}},
        {"iconColor an array", groupJson(R"("iconColor":["#FFFFFF"])"), false, {}},
        {"iconColor text", groupJson(R"("iconColor":"#1E90FF")"), true,
         [](const AppGroup& g) { EXPECT_EQ(g.iconColor, QStringLiteral("#1E90FF")); }},
        {"iconStyle grid", groupJson(R"("iconStyle":"grid")"), true,
         [](const AppGroup& g) { EXPECT_EQ(g.iconStyle, GroupIconStyle::grid); }},
        {"iconStyle Grid", groupJson(R"("iconStyle":"Grid")"), true,
         [](const AppGroup& g) { EXPECT_EQ(g.iconStyle, GroupIconStyle::emoji); }},
        {"iconStyle a number", groupJson(R"("iconStyle":1)"), true,
         [](const AppGroup& g) { EXPECT_EQ(g.iconStyle, GroupIconStyle::emoji); }},
        {"iconFill 3", groupJson(R"("iconFill":3)"), true,
         [](const AppGroup& g) { EXPECT_EQ(g.iconFill, GroupIconFill::solid); }},
        {"iconFill glass", groupJson(R"("iconFill":"glass")"), true,
         [](const AppGroup& g) { EXPECT_EQ(g.iconFill, GroupIconFill::glass); }},
        {"iconFill gradient", groupJson(R"("iconFill":"gradient")"), true,
         [](const AppGroup& g) { EXPECT_EQ(g.iconFill, GroupIconFill::gradient); }},
        {"iconFill Glass", groupJson(R"("iconFill":"Glass")"), true,
         [](const AppGroup& g) { EXPECT_EQ(g.iconFill, GroupIconFill::solid); }},
        {"popupAnchor bottom", groupJson(R"("popupAnchor":"bottom")"), true,
         [](const AppGroup& g) { EXPECT_EQ(g.popupAnchor, std::nullopt); }},
        {"popupAnchor dockcenter", groupJson(R"("popupAnchor":"dockcenter")"), true,
         [](const AppGroup& g) { EXPECT_EQ(g.popupAnchor, std::nullopt); }},
        {"popupAnchor dockIcon", groupJson(R"("popupAnchor":"dockIcon")"), true,
         [](const AppGroup& g) { EXPECT_EQ(g.popupAnchor, PopupAnchor::dockIcon); }},
        {"popupAnchor dockCenter", groupJson(R"("popupAnchor":"dockCenter")"), true,
         [](const AppGroup& g) { EXPECT_EQ(g.popupAnchor, PopupAnchor::dockCenter); }},
        {"popupShowsTitles false", groupJson(R"("popupShowsTitles":false)"), true,
         [](const AppGroup& g) { EXPECT_EQ(g.popupShowsTitles, false); }},
        {"popupShowsTitles text", groupJson(R"("popupShowsTitles":"true")"), true,
         [](const AppGroup& g) { EXPECT_EQ(g.popupShowsTitles, std::nullopt); }},
        {"popupShowsTitles 0", groupJson(R"("popupShowsTitles":0)"), true,
         [](const AppGroup& g) { EXPECT_EQ(g.popupShowsTitles, std::nullopt); }},
        {"popupMaxRows text", groupJson(R"("popupMaxRows":"2")"), true,
         [](const AppGroup& g) { EXPECT_EQ(g.popupMaxRows, std::nullopt); }},
        {"popupMaxRows 2", groupJson(R"("popupMaxRows":2)"), true,
         [](const AppGroup& g) { EXPECT_EQ(g.popupMaxRows, 2); }},
        {"the last of two isPinned counts", groupJson(R"("isPinned":"yes","isPinned":true)"), true,
         [](const AppGroup& g) { EXPECT_TRUE(g.isPinned); }},
        {"the last of two apps counts",
         R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"W","emoji":"x","apps":[{"name":"M"}],"apps":[]})",
         true, [](const AppGroup& g) { EXPECT_TRUE(g.apps.isEmpty()); }},
        {"a bad last name", groupJson(R"("name":7)"), false, {}},
        {"a good last name after a bad one",
         R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":7,"emoji":"x","apps":[],"name":"Home"})",
         true, [](const AppGroup& g) { EXPECT_EQ(g.name, QStringLiteral("Home")); }},
        {"a good last id after a bad one",
         R"({"id":"nope","name":"W","emoji":"x","apps":[],"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff"})",
         true, [](const AppGroup& g) { EXPECT_EQ(g.id, *uuidFromString(someID)); }},
        {"the last of two isPinned is null", groupJson(R"("isPinned":true,"isPinned":null)"), true,
         [](const AppGroup& g) { EXPECT_FALSE(g.isPinned); }},
        {"a bad last isPinned", groupJson(R"("isPinned":true,"isPinned":"yes")"), false, {}},
        {"a bad last iconColor", groupJson(R"("iconColor":"#1E90FF","iconColor":1)"), false, {}},
        {"the last of two popupColumns is text",
         groupJson(R"("popupColumns":4,"popupColumns":"x")"), true,
         [](const AppGroup& g) { EXPECT_EQ(g.popupColumns, std::nullopt); }},
        {"the last of two popupMaxRows is a number",
         groupJson(R"("popupMaxRows":"x","popupMaxRows":1e2,"popupMaxRows":3.0)"), true,
         [](const AppGroup& g) { EXPECT_EQ(g.popupMaxRows, 3); }},
        {"the last of two popupShowsTitles is a number",
         groupJson(R"("popupShowsTitles":true,"popupShowsTitles":1)"), true,
         [](const AppGroup& g) { EXPECT_EQ(g.popupShowsTitles, std::nullopt); }},
        {"the last of two iconStyle is Grid", groupJson(R"("iconStyle":"grid","iconStyle":"Grid")"),
         true, [](const AppGroup& g) { EXPECT_EQ(g.iconStyle, GroupIconStyle::emoji); }},
        {"the last of two popupAnchor counts",
         groupJson(R"("popupAnchor":"dockIcon","popupAnchor":"dockCenter")"), true,
         [](const AppGroup& g) { EXPECT_EQ(g.popupAnchor, PopupAnchor::dockCenter); }},
        {"keys written with escapes", groupJson(R"("is\u0050inned":true,"icon\u0046ill":"glass")"),
         true,
         [](const AppGroup& g) {
             EXPECT_TRUE(g.isPinned);
             EXPECT_EQ(g.iconFill, GroupIconFill::glass);
         }},
        {"extra keys", groupJson(R"("colour":"red","isPinnedd":"x","nested":{"a":[1]})"), true,
         [](const AppGroup& g) { EXPECT_EQ(g, *readGroup(groupJson())); }},
    };
    // The trace names the row, since the rows share the same assertions and a line number alone
    // would not tell them apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<AppGroup> group = readGroup(c.json);
        // ASSERT ends the test at the first row with the wrong outcome; later rows are then not
        // run.
        ASSERT_EQ(group.has_value(), c.readable) << c.json.constData();
        // An empty std::function throws when called, so it is tested first.
        if (group && c.check) {
            c.check(*group);
        }
    }
}

// Each value as written, under popupColumns and popupMaxRows (optional integers), isPinned (a
// flag whose wrong type makes the group unreadable) and popupShowsTitles (an optional flag).
TEST(AppGroupReading, ValuesAsWrittenUnderTheIntegerAndFlagKeys) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    // Each value stands in the text exactly as given here, because its spelling matters:
    // 9007199254740993 is 2^53 + 1 and stays exact, while the same digits with ".0" pass through a
    // double and end one lower. The value itself decides, not the notation: 400e-2 is 4 and
    // counts, 4e-1 is 0.4 and does not. There is no lower limit such as 0 or 1, so -3 is read as
    // -3.
    const struct {
        const char* json;
        // Differs from a value of the wrong type: such text fails under every key, also the
        // lenient ones.
        bool wellFormed;  // false: the text itself is refused, so the list is unreadable
        // Nothing means that the value is dropped while the group stays readable.
        std::optional<std::int64_t> integer;
        // Null is the one value besides true and false that can be read here, and it gives false.
        // Numbers are never flags, not even 0 and 1.
        std::optional<bool> pinned;  // nothing: the group is unreadable
        // Here null and wrong types alike give nothing, without harm to the group.
        std::optional<bool> showsTitles;
    } cases[] = {
        {R"("4")", true, std::nullopt, std::nullopt, std::nullopt},
        {R"("true")", true, std::nullopt, std::nullopt, std::nullopt},
        {"true", true, std::nullopt, true, true},
        {"false", true, std::nullopt, false, false},
        {"null", true, std::nullopt, false, std::nullopt},
        {"[4]", true, std::nullopt, std::nullopt, std::nullopt},
        {"{}", true, std::nullopt, std::nullopt, std::nullopt},
        {"0", true, 0, std::nullopt, std::nullopt},
        {"1", true, 1, std::nullopt, std::nullopt},
        {"-3", true, -3, std::nullopt, std::nullopt},
        {"-0", true, 0, std::nullopt, std::nullopt},
        // Numbers with a point or an exponent count when they are whole.
        {"4.0", true, 4, std::nullopt, std::nullopt},
        {"4e0", true, 4, std::nullopt, std::nullopt},
        {"1e2", true, 100, std::nullopt, std::nullopt},
        {"1E+2", true, 100, std::nullopt, std::nullopt},
        {"400e-2", true, 4, std::nullopt, std::nullopt},
        {"-0.0", true, 0, std::nullopt, std::nullopt},
        {"4.5", true, std::nullopt, std::nullopt, std::nullopt},
        {"4e-1", true, std::nullopt, std::nullopt, std::nullopt},
        {"1e30", true, std::nullopt, std::nullopt, std::nullopt},
        {"-9.3e18", true, std::nullopt, std::nullopt, std::nullopt},
        {"9.3e18", true, std::nullopt, std::nullopt, std::nullopt},
        // Beyond any double: no number at all.
        {"1e400", false, std::nullopt, std::nullopt, std::nullopt},
        {"-1e400", false, std::nullopt, std::nullopt, std::nullopt},
        // Integers beyond 2^53 keep their exact value; written with a point they are the
        // nearest double.
        {"9007199254740993", true, 9007199254740993, std::nullopt, std::nullopt},
        {"-9007199254740993", true, -9007199254740993, std::nullopt, std::nullopt},
        {"9007199254740993.0", true, 9007199254740992, std::nullopt, std::nullopt},
        {"9223372036854775807", true, max, std::nullopt, std::nullopt},
        {"-9223372036854775808", true, min, std::nullopt, std::nullopt},
        // Beyond 2^63: out of range, also where the nearest double is -2^63 itself.
        {"9223372036854775808", true, std::nullopt, std::nullopt, std::nullopt},
        {"-9223372036854775809", true, std::nullopt, std::nullopt, std::nullopt},
        {"-9223372036854777856", true, std::nullopt, std::nullopt, std::nullopt},
        {"18446744073709551616", true, std::nullopt, std::nullopt, std::nullopt},
        {"-18446744073709551616", true, std::nullopt, std::nullopt, std::nullopt},
        // Its nearest double is 2^63.
        {"9223372036854775807.0", true, std::nullopt, std::nullopt, std::nullopt},
    };
    // Both placeholders are filled by one call, so a percent sign in the key or value would not be
    // replaced a second time.
    auto read = [](const char* key, const char* value) {
        return readGroup(
            groupJson(QStringLiteral(R"("%1":%2)").arg(QLatin1String(key), QLatin1String(value))));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        for (const char* key : {"popupColumns", "popupMaxRows"}) {
            SCOPED_TRACE(key);
            const auto group = read(key, c.json);
            // Only malformed text may fail here; a value that is no integer, such as 4.5 or "4",
            // must still give a group.
            ASSERT_EQ(group.has_value(), c.wellFormed);
            if (group) {
                // The key is a char pointer, so it is wrapped in a string_view to compare the text
                // and not the address.
                EXPECT_EQ(key == std::string_view("popupColumns") ? group->popupColumns
                                                                  : group->popupMaxRows,
                          c.integer);
            }
        }
        const auto pinned = read("isPinned", c.json);
        // Two ways to fail: the text is malformed, or it is sound JSON of a type that a flag does
        // not accept.
        ASSERT_EQ(pinned.has_value(), c.wellFormed && c.pinned.has_value());
        if (pinned) {
            // The expected value can be taken out without a test of its own, because the ASSERT
            // above has shown that it is there whenever the group is.
            EXPECT_EQ(pinned->isPinned, *c.pinned);
        }
        const auto standalone = read("isStandalone", c.json);
        // isStandalone must follow the rule of isPinned for every value, so it is compared with
        // that result and has no column of its own.
        ASSERT_EQ(standalone.has_value(), pinned.has_value());
        if (standalone) {
            EXPECT_EQ(standalone->isStandalone, *c.pinned);
        }
        const auto titles = read("popupShowsTitles", c.json);
        // Back to the lenient rule: with the same values that made isPinned fail, the group now
        // survives.
        ASSERT_EQ(titles.has_value(), c.wellFormed);
        if (titles) {
            EXPECT_EQ(titles->popupShowsTitles, c.showsTitles);
        }
    }
}

// The form is 8-4-4-4-12 hex digits with hyphens in fixed places, in either case or a mix of both.
TEST(AppGroupReading, IdentifierTextIsTheStrict36CharacterForm) {
    // The refused rows each break one thing: braces, missing hyphens, a blank before or after, the
    // digit "G", a "+" for a hyphen, and a hyphen one place early, which keeps the length at 36 so
    // that a length check alone would not catch it. Nothing is trimmed or repaired.
    const struct {
        const char* text;
        bool readable;
    } cases[] = {
        {"6F9619FF-8B86-D011-B42D-00C04FC964FF", true},
        {"6f9619ff-8b86-d011-b42d-00c04fc964ff", true},
        {"6f9619FF-8B86-d011-B42D-00c04fc964FF", true},
        {"00000000-0000-0000-0000-000000000000", true},
        {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", false},
        {"6F9619FF8B86D011B42D00C04FC964FF", false},
        {" 6F9619FF-8B86-D011-B42D-00C04FC964FF", false},
        {"6F9619FF-8B86-D011-B42D-00C04FC964FF ", false},
        {"6F9619FF-8B86-D011-B42D-00C04FC964FG", false},
        {"6F9619FF+8B86-D011-B42D-00C04FC964FF", false},
        {"6F9619F-F8B86-D011-B42D-00C04FC964FF", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Checked twice, directly and as the id of a group, so the reader cannot accept a looser
        // form than the function does.
        EXPECT_EQ(uuidFromString(QString::fromLatin1(c.text)).has_value(), c.readable);
        // The id given here comes after the one already in the object and replaces it, so a good
        // first id cannot hide a bad one.
        EXPECT_EQ(readGroup(groupJson(QStringLiteral(R"("id":"%1")").arg(QLatin1String(c.text))))
                      .has_value(),
                  c.readable);
    }
    const auto lower = uuidFromString(u"6f9619ff-8b86-d011-b42d-00c04fc964ff");
    ASSERT_TRUE(lower);
    // Case is not kept: lower-case input is written in upper case, so reading and writing a file
    // can change the text of an id but not its value.
    EXPECT_EQ(uuidString(*lower), someID);

    // The id must be text; since it is required, null is refused as well instead of counting as
    // absent.
    EXPECT_FALSE(readGroup(groupJson(QStringLiteral(R"("id":12)"))));
    EXPECT_FALSE(readGroup(groupJson(QStringLiteral(R"("id":null)"))));
}

// Keys with a default are always written, even at that default, while the optional ones appear
// only when they hold a value.
TEST(AppGroupWriting, WritesRequiredKeysAndOnlyThePresentOptionals) {
    AppGroup plain = *readGroup(groupJson());
    // Read from lower case so that the upper-case id expected below must come from the writer.
    plain.id = *uuidFromString(u"6f9619ff-8b86-d011-b42d-00c04fc964ff");
    const QJsonObject written = plain.toJson();
    const QStringList keys = written.keys();
    // Compared as sets, since the order of keys in a JSON object carries no meaning. An exact
    // match also catches a key too many.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()),
              (QSet<QString>{"id", "name", "emoji", "apps", "isPinned", "isStandalone", "iconStyle",
                             "iconFill"}));
    EXPECT_EQ(written.value("id").toString(), someID);
    // Compared as a JSON value and not through toBool(), which would give false for a missing key
    // as well.
    EXPECT_EQ(written.value("isPinned"), QJsonValue(false));
    EXPECT_EQ(written.value("iconStyle").toString(), QStringLiteral("emoji"));
    EXPECT_EQ(written.value("iconFill").toString(), QStringLiteral("solid"));

    AppGroup overrides = plain;
    // False and 0 are set values. Writing must depend on whether the optional holds something, not
    // on whether that is true or non-zero, or a deliberate "off" would be lost.
    overrides.popupShowsTitles = false;
    overrides.popupColumns = 0;
    const QJsonObject withOverrides = overrides.toJson();
    EXPECT_EQ(withOverrides.value("popupShowsTitles"), QJsonValue(false));
    EXPECT_EQ(withOverrides.value("popupColumns"), QJsonValue(0));
    EXPECT_FALSE(withOverrides.contains("popupMaxRows"));
    EXPECT_FALSE(withOverrides.contains("popupAnchor"));
    EXPECT_FALSE(withOverrides.contains("iconName"));
    EXPECT_FALSE(withOverrides.contains("iconColor"));

    const QByteArray list = AppGroup::encodeList({plain, overrides});
    // An empty optional is left out, not written as null. The search covers the whole text, so the
    // sample names must not contain that word.
    EXPECT_FALSE(list.contains("null"));
    EXPECT_FALSE(list.contains('\n'));  // compact
}

TEST(AppGroupWriting, RoundTripKeepsEveryField) {
    // The quotes need escaping in JSON, and the same app stands in the list twice to show that
    // duplicates are kept.
    AppGroup full =
        AppGroup::created(QStringLiteral("Tools \"&\" <b>"), QStringLiteral("🔧"),
                          {{QStringLiteral("Terminal"), QStringLiteral("org.gnome.Terminal")},
                           {QStringLiteral("Terminal"), QStringLiteral("org.gnome.Terminal")}});
    full.isPinned = true;
    full.isStandalone = true;
    // Set, but to an empty text, which is not the same as no icon name. It must come back as a
    // present value.
    full.iconName = QString();
    full.iconStyle = GroupIconStyle::grid;
    full.iconColor = QStringLiteral("#C7C7C7");
    full.iconFill = GroupIconFill::glass;
    // The two limits need exact integers in both directions. Through a double the maximum would
    // become 2^63, which is out of range and would be dropped on reading.
    full.popupColumns = std::numeric_limits<std::int64_t>::max();
    full.popupMaxRows = std::numeric_limits<std::int64_t>::min();
    full.popupShowsTitles = false;
    full.popupAnchor = PopupAnchor::dockIcon;
    // The opposite case, with an empty emoji and no apps passed. An empty text still satisfies a
    // required key.
    AppGroup plain = AppGroup::created(QStringLiteral("Empty"), QString());

    const auto decoded = AppGroup::decodeList(AppGroup::encodeList({full, plain}));
    ASSERT_TRUE(decoded);
    // Relies on equality covering the fields; one left out of the comparison could be lost without
    // a failure here.
    EXPECT_EQ(*decoded, (QList<AppGroup>{full, plain}));

    // Guards that reliance for iconName: a difference in this one field must make two groups
    // unequal.
    AppGroup renamedIcon = full;
    renamedIcon.iconName = QStringLiteral("star");
    EXPECT_NE(renamedIcon, full);
}

// All or nothing: a single bad element makes decodeList return nothing, not a shorter list, so a
// caller cannot take a partly read file for the full set of groups.
TEST(AppGroupReading, ArraysAreReadInOnePiece) {
    const QByteArray good = groupJson();
    // Valid JSON but without the required emoji, so it is refused for its content and not its
    // syntax.
    const QByteArray bad = R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"W","apps":[]})";
    // A byte-order mark is skipped only at the very start. With nothing after it the input counts
    // as empty, which is unreadable; between the bracket and the first group it is a syntax error.
    const struct {
        const char* what;
        QByteArray json;
        // Nothing stands for an unreadable list, 0 for a valid list without groups. Code that
        // mixes up the two would treat a damaged file as an empty one.
        std::optional<qsizetype> count;
    } cases[] = {
        {"empty array", "[]", 0},
        {"two groups", "[" + good + "," + good + "]", 2},
        {"one unreadable group", "[" + good + "," + bad + "]", std::nullopt},
        {"a group that is not an object", "[" + good + ",3]", std::nullopt},
        {"an object, not an array", good, std::nullopt},
        {"truncated", "[" + good, std::nullopt},
        {"empty file", "", std::nullopt},
        {"byte-order mark first", "\xEF\xBB\xBF[" + good + "]", 1},
        {"byte-order mark only", "\xEF\xBB\xBF", std::nullopt},
        {"byte-order mark inside", "[\xEF\xBB\xBF" + good + "]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Calls decodeList directly, because readGroup would add brackets and expect exactly one
        // group.
        const auto groups = AppGroup::decodeList(c.json);
        ASSERT_EQ(groups.has_value(), c.count.has_value());
        if (groups) {
            EXPECT_EQ(groups->size(), *c.count);
        }
    }
}

TEST(AppGroupModel, CreationValuesAndMostUsedIdentifier) {
    const AppGroup group = AppGroup::created(QStringLiteral("New"), QStringLiteral("✨"));
    EXPECT_FALSE(group.id.isNull());
    // The same name and emoji twice must still give two ids, so an id does not depend on the
    // content of the group.
    EXPECT_NE(group.id, AppGroup::created(QStringLiteral("New"), QStringLiteral("✨")).id);
    EXPECT_FALSE(group.isPinned);
    EXPECT_FALSE(group.isStandalone);
    EXPECT_EQ(group.iconStyle, GroupIconStyle::emoji);
    EXPECT_EQ(group.iconFill, GroupIconFill::solid);
    // A fixed id that must stay as it is. Its last digit is 1, so it differs from the null UUID,
    // for which isNull() is true.
    EXPECT_EQ(uuidString(AppGroup::mostUsedID),
              QStringLiteral("00000000-0000-0000-0000-000000000001"));
}

// Two notions of sameness: id() depends on the bundle identifier alone, while == compares the name
// too. Code looking for an app under another name has to compare id().
TEST(AppItemModel, IdentityIsTheBundleIdentifierEqualityAlsoTheName) {
    const AppItem mail{QStringLiteral("Mail"), QStringLiteral("com.apple.mail")};
    const AppItem renamed{QStringLiteral("Post"), QStringLiteral("com.apple.mail")};
    EXPECT_EQ(mail.id(), renamed.id());
    EXPECT_NE(mail, renamed);
    // Equal items must have equal hashes, or QSet could keep both or fail to find one.
    EXPECT_EQ(qHash(mail), qHash(AppItem{mail}));
    // Three go in and two remain: the repeated one is merged, the renamed one is kept although its
    // id() is the same.
    EXPECT_EQ(QSet<AppItem>({mail, renamed, mail}).size(), 2);
}

}  // namespace
}  // namespace pellora
