/*
 * Converts a standalone copy's group configuration to JSON and back. Writing streams the group
 * through its own write() into a wrapping object; reading parses the whole text with Qt's JSON
 * classes, then checks the wrapper before AppGroup::fromJson() reads the group.
 */
#include "standalone/AgentGroupConfig.h"

#include "store/JsonWriter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace pellora {

QByteArray AgentGroupConfig::encode() const {
    JsonWriter writer(1600);
    writer.beginObject();
    writer.key(QLatin1String("group"));
    group.write(writer);
    writer.endObject();
    return writer.take();
}

std::optional<AgentGroupConfig> AgentGroupConfig::decode(const QByteArray& json, QString* error) {
    // Every refusal passes through here, so `error` may be null and is written only on failure;
    // after a success it keeps its old content.
    auto fail = [error](const QString& reason) -> std::optional<AgentGroupConfig> {
        if (error) {
            *error = reason;
        }
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return fail(parseError.errorString());
    }
    if (!document.isObject()) {
        return fail(QStringLiteral("the group configuration is not a JSON object"));
    }
    const QJsonObject object = document.object();
    // Checked separately because value() gives an undefined value for an absent member, which
    // would otherwise be reported as an unreadable group.
    if (!object.contains(QLatin1String("group"))) {
        return fail(QStringLiteral("the group configuration has no \"group\""));
    }
    std::optional<AppGroup> group = AppGroup::fromJson(object.value(QLatin1String("group")));
    if (!group) {
        return fail(QStringLiteral("the group configuration holds no readable group"));
    }
    return AgentGroupConfig{std::move(*group)};
}

}  // namespace pellora
