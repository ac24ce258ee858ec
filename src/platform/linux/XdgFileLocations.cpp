/*
 * Works out the base folders from environment variables, with fixed fallbacks under the home
 * folder or at /tmp. An unset, empty or relative variable counts as absent, and no folder is
 * created or checked for existence.
 */
#include "platform/linux/XdgFileLocations.h"

#include "platform/ServiceContext.h"

#include <QDir>

#include <pwd.h>
#include <unistd.h>

namespace pellora::platform {

namespace {

// An XDG variable counts only when it holds an absolute path.
QString absoluteFromEnvironment(const char* name) {
    const QString value = qEnvironmentVariable(name);
    // Cleaning works on the text alone: "/data/x/../y/" becomes "/data/y", without following
    // links.
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}

}  // namespace

QString XdgFileLocations::homeDirectory() const {
    const QString home = absoluteFromEnvironment("HOME");
    if (!home.isEmpty()) {
        return home;
    }
    // The entry lies in storage that the C library owns and may overwrite, so the path is copied
    // out at once and nothing is freed.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
        return QDir::cleanPath(QFile::decodeName(entry->pw_dir));
    }
    return QDir::rootPath();
}

QString XdgFileLocations::applicationSupportDirectory() const {
    const QString data = absoluteFromEnvironment("XDG_DATA_HOME");
    // With XDG_DATA_HOME set to "data", a relative path, the folder under home is used.
    return data.isEmpty() ? homeDirectory() + QStringLiteral("/.local/share") : data;
}

QString XdgFileLocations::applicationsDirectory() const {
    return homeDirectory() + QStringLiteral("/Applications");
}

QString XdgFileLocations::temporaryDirectory() const {
    const QString tmp = absoluteFromEnvironment("TMPDIR");
    return tmp.isEmpty() ? QStringLiteral("/tmp") : tmp;
}

QString XdgFileLocations::configurationDirectory() const {
    const QString config = absoluteFromEnvironment("XDG_CONFIG_HOME");
    return config.isEmpty() ? homeDirectory() + QStringLiteral("/.config") : config;
}

FileLocations& FileLocations::shared() {
    return ServiceContext::current().get<FileLocations>();
}

std::unique_ptr<FileLocations> FileLocations::create(ServiceContext&) {
    return std::make_unique<XdgFileLocations>();
}

}  // namespace pellora::platform
