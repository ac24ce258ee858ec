#pragma once

#include <QString>
#include <QStringList>

namespace pellora::test {

// Applications written into a temporary home for tests: desktop entries and bundle folders whose
// programs are the small test programs.

// The path of a test program (tests/support/programs/<name>.cpp).
QString testProgram(const QString& name);

// Writes `<applicationsFolder>/<relativePath>` as a desktop entry: "[Desktop Entry]" followed
// by `lines`. Returns the file's path.
QString writeDesktopEntry(const QString& applicationsFolder, const QString& relativePath,
                          const QStringList& lines);

struct BundleSpec {
    BundleSpec(QString identifier = {}, QString executableName = {}, QString program = {},
               QString iconFile = {}, QString iconSource = {})
        : identifier(std::move(identifier)),
          executableName(std::move(executableName)),
          program(std::move(program)),
          iconFile(std::move(iconFile)),
          iconSource(std::move(iconSource)) {}

    QString identifier;      // CFBundleIdentifier; empty leaves it out
    QString executableName;  // CFBundleExecutable; empty leaves it out
    QString program;         // copied to Contents/MacOS/<executableName> when given
    QString iconFile;        // CFBundleIconFile; empty leaves it out
    QString iconSource;      // copied to Contents/Resources/<iconFile> when given
};

// Writes a bundle folder `path` (Contents/Info.plist, MacOS, Resources). Returns its path.
QString writeBundle(const QString& path, const BundleSpec& spec);

}  // namespace pellora::test
