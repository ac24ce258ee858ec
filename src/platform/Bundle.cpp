/*
 * Describes an application by its folder, its Info.plist values and its program. A bundle is
 * opened from a folder, or found by walking up from an executable's path; a program outside such a
 * layout gets a bare bundle with no Info.plist values. The running process's own bundle is built
 * from its executable and reached through the current service context, and the agent check reads
 * its identifier from there.
 */
#include "platform/Bundle.h"

#include "platform/ServiceContext.h"

#include <QDir>
#include <QFileInfo>

namespace pellora::platform {

namespace {

// A name from Info.plist or a caller that must stay inside its folder.
bool isPlainFileName(const QString& name) {
    // "." and ".." would name a folder, a slash would lead into another one, and a null character
    // would end the path early in system calls.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

std::optional<QString> infoString(const PropertyList::Dictionary& info, const char* key) {
    const auto it = info.find(QString::fromLatin1(key));
    if (it == info.end()) {
        return std::nullopt;
    }
    return it->second.toString();
}

}  // namespace

Bundle::Bundle(QString path, PropertyList::Dictionary info, QString executablePath)
    : path_(std::move(path)), info_(std::move(info)), executablePath_(std::move(executablePath)) {}

std::optional<Bundle> Bundle::open(const QString& path) {
    const QFileInfo folder(path);
    if (!folder.isDir()) {
        return std::nullopt;
    }
    PropertyList::Dictionary info;
    // A missing or unreadable Info.plist does not fail the opening: the bundle then has no values,
    // and so no identifier.
    if (auto plist = PropertyList::readFile(folder.absoluteFilePath() +
                                            QStringLiteral("/Contents/Info.plist"))) {
        if (const PropertyList::Dictionary* dictionary = plist->toDictionary()) {
            info = *dictionary;
        }
    }
    return Bundle(QDir::cleanPath(folder.absoluteFilePath()), std::move(info));
}

Bundle Bundle::forExecutable(const QString& executablePath) {
    const QFileInfo executable(executablePath);
    const QDir macos = executable.absoluteDir();
    QDir contents = macos;
    // The test moves contents up one folder as it goes, so its order matters. For
    // /opt/Foo.app/Contents/MacOS/foo it ends at /opt/Foo.app/Contents, and the step below reaches
    // /opt/Foo.app.
    const bool inMacOS = macos.dirName() == QLatin1String("MacOS") && contents.cdUp() &&
                         contents.dirName() == QLatin1String("Contents");
    if (inMacOS) {
        QDir app = contents;
        if (app.cdUp() && app.dirName().endsWith(QLatin1String(".app"))) {
            if (std::optional<Bundle> bundle = open(app.absolutePath())) {
                // Records the program actually given, so executableURL returns it even if
                // Info.plist names another.
                bundle->executablePath_ = executable.absoluteFilePath();
                return *bundle;
            }
        }
    }
    // For /usr/bin/foo the bundle's path is /usr/bin, which also serves as its resource folder.
    Bundle bare(macos.absolutePath(), {}, executable.absoluteFilePath());
    bare.isBareExecutable_ = true;
    return bare;
}

std::optional<QString> Bundle::bundleIdentifier() const {
    std::optional<QString> identifier = infoString(info_, "CFBundleIdentifier");
    // An empty identifier counts as none, so callers need not test for both.
    if (identifier && identifier->isEmpty()) {
        return std::nullopt;
    }
    return identifier;
}

QUrl Bundle::bundleURL() const {
    return QUrl::fromLocalFile(path_);
}

std::optional<PropertyList> Bundle::object(const QString& infoDictionaryKey) const {
    const auto it = info_.find(infoDictionaryKey);
    if (it == info_.end()) {
        return std::nullopt;
    }
    return it->second;
}

QString Bundle::resourcePath() const {
    return isBareExecutable_ ? path_ : path_ + QStringLiteral("/Contents/Resources");
}

std::optional<QUrl> Bundle::url(const QString& resource, const QString& extension) const {
    // "icon" with "png" becomes "icon.png"; without an extension the resource is taken as the full
    // file name. The check below covers the joined name, so a slash in either part is refused.
    const QString name = extension.isEmpty() ? resource : resource + QLatin1Char('.') + extension;
    if (!isPlainFileName(name)) {
        return std::nullopt;
    }
    const QString path = resourcePath() + QLatin1Char('/') + name;
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    return QUrl::fromLocalFile(path);
}

std::optional<QUrl> Bundle::executableURL() const {
    // A known program path wins and is returned without looking at the disk; only the name from
    // Info.plist is checked for being plain and for naming an existing file.
    if (!executablePath_.isEmpty()) {
        return QUrl::fromLocalFile(executablePath_);
    }
    const std::optional<QString> name = infoString(info_, "CFBundleExecutable");
    if (!name || !isPlainFileName(*name)) {
        return std::nullopt;
    }
    const QString path = path_ + QStringLiteral("/Contents/MacOS/") + *name;
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    return QUrl::fromLocalFile(path);
}

const Bundle& Bundle::main() {
    return ServiceContext::current().get<MainBundle>().bundle();
}

std::unique_ptr<MainBundle> MainBundle::create(ServiceContext&) {
    // The kernel's record of the running file; argv can say anything.
    const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return std::make_unique<MainBundle>(Bundle::forExecutable(executable));
}

bool isAgentBundleIdentifier(const std::optional<QString>& bundleIdentifier) {
    // Without an identifier, as for a bare executable, the answer is false. The prefix must match
    // in case too.
    return bundleIdentifier && bundleIdentifier->startsWith(
                                   QLatin1String(agentBundleIdentifierPrefix), Qt::CaseSensitive);
}

bool isAgentProcess() {
    return isAgentBundleIdentifier(Bundle::main().bundleIdentifier());
}

}  // namespace pellora::platform
