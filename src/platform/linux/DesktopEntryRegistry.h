#pragma once

#include "platform/ApplicationRegistry.h"

namespace pellora::platform {

class FileLocations;

// Records applications as desktop entries `<bundle identifier>.desktop` in
// `$XDG_DATA_HOME/applications`, where every desktop finds them.
class DesktopEntryRegistry : public ApplicationRegistry {
public:
    explicit DesktopEntryRegistry(const FileLocations& locations);

    bool registerApplication(const ApplicationRegistration& registration,
                             QString* error = nullptr) override;
    bool isRegistered(const ApplicationRegistration& registration) const override;
    void unregisterApplication(const QString& bundleIdentifier) override;

    // The entry's file, or empty when the identifier cannot name a file.
    QString entryPath(const QString& bundleIdentifier) const;

    // A text as the value of a string key: one line, its backslashes and line breaks escaped,
    // a leading blank kept.
    static QString escapeValue(const QString& text);
    // A path as the one argument of Exec=: quoted, its special characters escaped, then
    // escaped as a string value, with every '%' doubled.
    static QString quoteExec(const QString& path);
    // The program and its arguments as Exec=, each quoted.
    static QString execLine(const QString& path, const QStringList& arguments);
    // The whole entry.
    static QByteArray entryText(const ApplicationRegistration& registration);

private:
    const FileLocations& locations_;
};

}  // namespace pellora::platform
