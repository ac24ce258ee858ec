/*
 * Turns a bundle identifier into a D-Bus name element by element, refusing what cannot be mapped.
 * The mapping is not reversible: "com.example.a-b" and "com.example.a_b" give the same name.
 */
#include "platform/linux/DBusNameForBundleIdentifier.h"

#include <QStringList>

#include <algorithm>

namespace pellora::platform {

namespace {

// The bus's own limit on a name's length.
constexpr qsizetype maximumNameLength = 255;

bool isNameCharacter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') ||
           c == QLatin1Char('-');
}

}  // namespace

std::optional<QString> dbusNameForBundleIdentifier(const QString& bundleIdentifier) {
    QStringList elements = bundleIdentifier.split(QLatin1Char('.'));
    if (elements.size() < 2) {
        return std::nullopt;
    }
    for (QString& element : elements) {
        if (element.isEmpty() || !std::all_of(element.begin(), element.end(), isNameCharacter)) {
            return std::nullopt;
        }
        // For example, "com.example.my-app.3d" ends up as "com.example.my_app._3d".
        element.replace(QLatin1Char('-'), QLatin1Char('_'));
        if (element.front().isDigit()) {
            element.prepend(QLatin1Char('_'));
        }
    }
    QString name = elements.join(QLatin1Char('.'));
    // Checked on the finished name, because each added "_" makes it longer than the identifier.
    if (name.size() > maximumNameLength) {
        return std::nullopt;
    }
    return name;
}

}  // namespace pellora::platform
