/*
 * The constructor creates one subfolder per variable in a temporary folder and points the variable
 * at it, and the accessors rebuild the same paths by name. Members are destroyed in reverse order,
 * so the old environment is back before the folders are deleted.
 */
#include "support/TemporaryHome.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace pellora::test {

namespace {

// The accessors below repeat these folder names as literals, so a renamed folder must change in
// both places.
const char* const kFolders[][2] = {
    {"HOME", "home"},
    {"XDG_CONFIG_HOME", "config"},
    {"XDG_DATA_HOME", "data"},
    {"XDG_CACHE_HOME", "cache"},
    {"XDG_STATE_HOME", "state"},
    {"XDG_RUNTIME_DIR", "runtime"},
};

}  // namespace

TemporaryHome::TemporaryHome() {
    if (!dir_.isValid()) {
        throw std::runtime_error("cannot create a temporary home");
    }
    for (const auto& [variable, folder] : kFolders) {
        const QString path = dir_.path() + QLatin1Char('/') + QLatin1String(folder);
        QDir().mkpath(path);
        // mkpath's permissions depend on the umask, and the XDG runtime folder must be open to its
        // owner alone.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment_.set(variable, path);
    }
}

QString TemporaryHome::home() const {
    return dir_.path() + QStringLiteral("/home");
}
QString TemporaryHome::configHome() const {
    return dir_.path() + QStringLiteral("/config");
}
QString TemporaryHome::dataHome() const {
    return dir_.path() + QStringLiteral("/data");
}
QString TemporaryHome::cacheHome() const {
    return dir_.path() + QStringLiteral("/cache");
}
QString TemporaryHome::runtimeDir() const {
    return dir_.path() + QStringLiteral("/runtime");
}
QString TemporaryHome::path(const QString& relative) const {
    return home() + QLatin1Char('/') + relative;
}

}  // namespace pellora::test
