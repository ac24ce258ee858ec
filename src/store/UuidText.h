#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace pellora {

// The one textual form of identifiers we read: 36 characters, 8-4-4-4-12 hexadecimal digits in
// either case. No braces, no 32-digit form, no surrounding blanks (QUuid accepts all of those).
std::optional<QUuid> uuidFromString(QStringView text);

// The textual form we write: hyphenated, upper-case hexadecimal digits, no braces.
QString uuidString(const QUuid& uuid);

}  // namespace pellora
