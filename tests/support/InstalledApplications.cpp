/*
 * Lays out fake installed applications on disk: desktop entries and macOS-style bundles with a
 * property list, an executable and an icon. Both writers create the folders they need, replace
 * what an earlier call left, and return the path of what they made. A file that cannot be written
 * or copied raises an exception, so a test does not go on with half an application.
 */
#include "support/InstalledApplications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace pellora::test {

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A short write counts as a failure, just like a file that does not open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

QString xmlEscaped(const QString& text) {
    return text.toHtmlEscaped();
}

}  // namespace

QString testProgram(const QString& name) {
    return QStringLiteral(PELLORA_TEST_PROGRAMS_DIR) + QLatin1Char('/') + name;
}

QString writeDesktopEntry(const QString& applicationsFolder, const QString& relativePath,
                          const QStringList& lines) {
    const QString path = applicationsFolder + QLatin1Char('/') + relativePath;
    QByteArray text = "[Desktop Entry]\n";
    // Lines are written as given, so the caller supplies complete "Key=value" text.
    for (const QString& line : lines) {
        text += line.toUtf8() + '\n';
    }
    writeFile(path, text);
    return path;
}

QString writeBundle(const QString& path, const BundleSpec& spec) {
    QString keys;
    auto add = [&keys](const char* key, const QString& value) {
        // An empty field leaves its key out of the plist altogether, which differs from a key with
        // an empty string.
        if (!value.isEmpty()) {
            // Passing both arguments in one call fills them in a single pass, so a "%1" inside a
            // value stays as it is.
            keys += QStringLiteral("  <key>%1</key>\n  <string>%2</string>\n")
                        .arg(QLatin1String(key), xmlEscaped(value));
        }
    };
    add("CFBundleIdentifier", spec.identifier);
    add("CFBundleExecutable", spec.executableName);
    add("CFBundleIconFile", spec.iconFile);
    // Only the last suffix is removed: "My.Tool.app" gives "My.Tool".
    add("CFBundleName", QFileInfo(path).completeBaseName());
    const QString plist = QStringLiteral(
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                              "<plist version=\"1.0\">\n<dict>\n%1</dict>\n</plist>\n")
                              .arg(keys);
    writeFile(path + QStringLiteral("/Contents/Info.plist"), plist.toUtf8());
    // Made even when nothing is copied into them; QFile::copy() does not create folders.
    QDir().mkpath(path + QStringLiteral("/Contents/MacOS"));
    QDir().mkpath(path + QStringLiteral("/Contents/Resources"));
    if (!spec.program.isEmpty() && !spec.executableName.isEmpty()) {
        const QString target = path + QStringLiteral("/Contents/MacOS/") + spec.executableName;
        // QFile::copy() refuses to overwrite, so a file from an earlier call has to go first.
        QFile::remove(target);
        if (!QFile::copy(spec.program, target)) {
            throw std::runtime_error("cannot copy " + spec.program.toStdString());
        }
        // Makes the copy executable for its owner, whatever permissions the source had.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (!spec.iconSource.isEmpty() && !spec.iconFile.isEmpty()) {
        const QString target = path + QStringLiteral("/Contents/Resources/") + spec.iconFile;
        QFile::remove(target);
        if (!QFile::copy(spec.iconSource, target)) {
            throw std::runtime_error("cannot copy " + spec.iconSource.toStdString());
        }
    }
    return path;
}

}  // namespace pellora::test
