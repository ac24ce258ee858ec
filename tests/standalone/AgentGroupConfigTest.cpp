/*
 * Checks that a group survives being written to JSON and read back, and which inputs the reader
 * refuses. The first test encodes a group, inspects the raw JSON and then decodes it. The second
 * feeds hand-written JSON to the decoder alone, so a mistake shared by both directions cannot hide
 * there.
 */
#include "standalone/AgentGroupConfig.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace pellora {
namespace {

TEST(AgentGroupConfigTest, EncodesTheGroupAsTheOnlyMember) {
    // Quotes, an ampersand and a non-ASCII emoji have to come back unchanged from the JSON
    // escaping.
    AppGroup group = AppGroup::created(
        QStringLiteral("Work \"&\" Play"), QStringLiteral("\u2b50"),
        {AppItem{QStringLiteral("Calculator"), QStringLiteral("org.gnome.Calculator")}});
    group.isStandalone = true;
    group.iconColor = QStringLiteral("#1E90FF");
    const QByteArray json = AgentGroupConfig{group}.encode();
    EXPECT_FALSE(json.contains('\n'));
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(object.keys(), QStringList{QStringLiteral("group")});
    EXPECT_EQ(object.value(QLatin1String("group")).toObject(), group.toJson());

    const std::optional<AgentGroupConfig> decoded = AgentGroupConfig::decode(json);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->group, group);
}

TEST(AgentGroupConfigTest, DecodesLenientlyButRequiresTheGroup) {
    // Leaves out isPinned and isStandalone, which must then decode as false.
    const QByteArray lean = R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","name":"W",)"
                            R"("emoji":"x","apps":[]})";
    const struct {
        QByteArray json;
        bool decodes;
    } cases[] = {
        {"{\"group\":" + lean + "}", true},
        {"{\"group\":" + lean + ",\"extra\":[1,2],\"version\":3}", true},
        {"{\"extra\":" + lean + "}", false},
        {"{\"group\":null}", false},
        {"{\"group\":{\"name\":\"W\"}}", false},
        {"[" + lean + "]", false},
        {"{\"group\":" + lean, false},
        {"", false},
    };
    for (const auto& c : cases) {
        QString error;
        const std::optional<AgentGroupConfig> config = AgentGroupConfig::decode(c.json, &error);
        EXPECT_EQ(config.has_value(), c.decodes) << c.json.toStdString();
        // The error text is filled exactly when decoding fails, so an empty one goes with a value.
        EXPECT_EQ(error.isEmpty(), c.decodes) << c.json.toStdString();
        if (config) {
            EXPECT_FALSE(config->group.isPinned);
            EXPECT_FALSE(config->group.isStandalone);
            EXPECT_EQ(config->group.name, QStringLiteral("W"));
        }
    }
}

}  // namespace
}  // namespace pellora
