#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace pellora {

// Internet date-times as files exchanged between computers carry them: "2025-01-31T09:30:00Z"
// or with an offset ("…T10:30:00+01:00"). A zone is required and fractions of a second are not
// allowed; anything else is no date.
std::optional<QDateTime> parseInternetDateTime(QStringView text);

// The moment in UTC, whole seconds: "2025-01-31T09:30:00Z".
QString internetDateTimeString(const QDateTime& moment);

}  // namespace pellora
