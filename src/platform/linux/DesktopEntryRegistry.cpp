/*
 * Keeps one desktop entry file per application under the applications folder of the application
 * support directory. Registering builds the whole text from the registration and writes it in one
 * go; checking builds the same text again and compares it with the file. Both therefore depend on
 * entryText giving identical bytes for identical input. The identifier alone decides the file's
 * path, so unregistering needs nothing else.
 */
#include "platform/linux/DesktopEntryRegistry.h"

#include "platform/AtomicFile.h"
#include "platform/FileLocations.h"
#include "platform/ServiceContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pellora::platform {

namespace {

// The identifier becomes a file name: a "/" would lead into another folder, a leading "." would
// make a hidden file, and a null character would end the path early in system calls.
bool isPlainIdentifier(const QString& identifier) {
    return !identifier.isEmpty() && !identifier.startsWith(QLatin1Char('.')) &&
           !identifier.contains(QLatin1Char('/')) && !identifier.contains(QChar(0));
}

}  // namespace

DesktopEntryRegistry::DesktopEntryRegistry(const FileLocations& locations)
    : locations_(locations) {}

// Empty for an identifier that cannot name a file; callers must test for that before touching the
// disk.
QString DesktopEntryRegistry::entryPath(const QString& bundleIdentifier) const {
    if (!isPlainIdentifier(bundleIdentifier)) {
        return {};
    }
    return locations_.applicationSupportDirectory() + QStringLiteral("/applications/") +
           bundleIdentifier + QStringLiteral(".desktop");
}

QString DesktopEntryRegistry::escapeValue(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
            case '\\':
                escaped += QStringLiteral("\\\\");
                break;
            case '\n':
                escaped += QStringLiteral("\\n");
                break;
            case '\t':
                escaped += QStringLiteral("\\t");
                break;
            case '\r':
                escaped += QStringLiteral("\\r");
                break;
            // Only a blank at the very start needs the escape: " My App" becomes "\sMy App".
            case ' ':
                // Blanks after '=' are not part of the value.
                escaped += i == 0 ? QStringLiteral("\\s") : QStringLiteral(" ");
                break;
            default:
                // Other control characters have no escape and no place in a line of text.
                escaped += c.unicode() < 0x20 || c.unicode() == 0x7f ? QChar(0xfffd) : c;
        }
    }
    return escaped;
}

// Two layers of escaping, undone in reverse by the reader: shell-like quoting inside, the key
// file's string escapes outside. So a$b is first quoted as "a\$b" and then written as "a\\$b", a
// single backslash in the path ends up as four, and 50% becomes "50%%".
QString DesktopEntryRegistry::quoteExec(const QString& path) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // Field codes are read after the string escapes are undone.
    return escapeValue(quoted).replace(QLatin1Char('%'), QStringLiteral("%%"));
}

// Each argument is quoted by itself, so one containing blanks stays one argument and an empty one
// is kept as "".
QString DesktopEntryRegistry::execLine(const QString& path, const QStringList& arguments) {
    QString line = quoteExec(path);
    for (const QString& argument : arguments) {
        line += QLatin1Char(' ') + quoteExec(argument);
    }
    return line;
}

QByteArray DesktopEntryRegistry::entryText(const ApplicationRegistration& registration) {
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") +
                   escapeValue(registration.name) + QStringLiteral("\nExec=") +
                   quoteExec(registration.executablePath) + QLatin1Char('\n');
    if (!registration.iconPath.isEmpty()) {
        text += QStringLiteral("Icon=") + escapeValue(registration.iconPath) + QLatin1Char('\n');
    }
    text += QStringLiteral("Terminal=false\n");
    QStringList identifiers;
    for (const ApplicationAction& action : registration.actions) {
        identifiers.append(action.identifier);
    }
    // The key is left out when there are no actions; otherwise each identifier is followed by ";",
    // as in "open;quit;".
    if (!identifiers.isEmpty()) {
        text +=
            QStringLiteral("Actions=") + identifiers.join(QLatin1Char(';')) + QStringLiteral(";\n");
    }
    for (const ApplicationAction& action : registration.actions) {
        // An action starts the same executable as the main entry, with its own arguments added.
        // Its group name must repeat the identifier listed in Actions=.
        text += QStringLiteral("\n[Desktop Action ") + action.identifier +
                QStringLiteral("]\nName=") + escapeValue(action.name) + QStringLiteral("\nExec=") +
                execLine(registration.executablePath, action.arguments) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

// True only if the file matches byte for byte, so a changed name, icon, executable path or action
// counts as not registered, as does a missing or unreadable file.
bool DesktopEntryRegistry::isRegistered(const ApplicationRegistration& registration) const {
    const QString path = entryPath(registration.bundleIdentifier);
    if (path.isEmpty()) {
        return false;
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == entryText(registration);
}

bool DesktopEntryRegistry::registerApplication(const ApplicationRegistration& registration,
                                               QString* error) {
    const QString path = entryPath(registration.bundleIdentifier);
    if (path.isEmpty()) {
        if (error) {
            *error = QStringLiteral("not a usable application identifier: %1")
                         .arg(registration.bundleIdentifier);
        }
        return false;
    }
    // mkpath also succeeds when the folder already exists, so registering again passes through
    // here.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error) {
            *error = QStringLiteral("cannot create %1").arg(QFileInfo(path).absolutePath());
        }
        return false;
    }
    return AtomicFile::write(path, entryText(registration), 0644, error);
}

void DesktopEntryRegistry::unregisterApplication(const QString& bundleIdentifier) {
    const QString path = entryPath(bundleIdentifier);
    // The result of the removal is ignored, so unregistering an application that has no entry does
    // nothing.
    if (!path.isEmpty()) {
        QFile::remove(path);
    }
}

ApplicationRegistry& ApplicationRegistry::shared() {
    return ServiceContext::current().get<ApplicationRegistry>();
}

std::unique_ptr<ApplicationRegistry> ApplicationRegistry::create(ServiceContext& context) {
    return std::make_unique<DesktopEntryRegistry>(context.get<FileLocations>());
}

}  // namespace pellora::platform
