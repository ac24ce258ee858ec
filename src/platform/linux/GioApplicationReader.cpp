/*
 * Finds the identifier and names of the application at a local file URL. A folder is read as a
 * bundle; a file ending in `.desktop` is loaded within a size limit, parsed by GIO and identified
 * by its place below the XDG application folders; other files give no result. The folder list is
 * built afresh from the environment for each lookup, and its order decides which folder names the
 * entry.
 */
#include "platform/linux/GioApplicationReader.h"

#include "platform/Bundle.h"
#include "platform/DataFile.h"
#include "platform/FileLocations.h"
#include "platform/ServiceContext.h"

#include <QDir>
#include <QFileInfo>

#include <gio/gdesktopappinfo.h>

namespace pellora::platform {

namespace {

const QLatin1String desktopSuffix(".desktop");

// Desktop entries are a few kilobytes; a dropped file may be anything.
constexpr qint64 maximumEntrySize = 1024 * 1024;

// The entry read once, bounded and without blocking on a pipe, then parsed from memory.
GDesktopAppInfo* readDesktopEntry(const QString& path) {
    const DataFile::Contents contents =
        DataFile::read(path, maximumEntrySize, DataFile::Links::Followed);
    if (contents.status != DataFile::Status::Read) {
        return nullptr;
    }
    GKeyFile* keyFile = g_key_file_new();
    GDesktopAppInfo* app = nullptr;
    if (g_key_file_load_from_data(keyFile, contents.bytes.constData(),
                                  static_cast<gsize>(contents.bytes.size()), G_KEY_FILE_NONE,
                                  nullptr)) {
        // Null when the key file is no application entry, such as one of Type=Link.
        app = g_desktop_app_info_new_from_keyfile(keyFile);
    }
    // The application info holds its own reference to the key file, so ours can go.
    g_key_file_unref(keyFile);
    return app;
}

std::optional<ApplicationInfo> readBundle(const QString& path) {
    const std::optional<Bundle> bundle = Bundle::open(path);
    if (!bundle) {
        return std::nullopt;
    }
    std::optional<QString> identifier = bundle->bundleIdentifier();
    // The identifier is required, while either name may be missing.
    if (!identifier || identifier->isEmpty()) {
        return std::nullopt;
    }
    return ApplicationInfo{*identifier, bundle->object(QStringLiteral("CFBundleDisplayName")),
                           bundle->object(QStringLiteral("CFBundleName"))};
}

std::optional<PropertyList> untranslatedName(GDesktopAppInfo* app) {
    // Reads the plain key, so `Name=Files` beside `Name[de]=Dateien` gives "Files" in every
    // locale. The returned string is ours to free.
    gchar* name = g_desktop_app_info_get_string(app, G_KEY_FILE_DESKTOP_KEY_NAME);
    if (!name) {
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(name);
    g_free(name);
    return PropertyList(text);
}

}  // namespace

GioApplicationReader::GioApplicationReader(const FileLocations& locations)
    : locations_(locations) {}

std::optional<ApplicationInfo> GioApplicationReader::readApplication(const QUrl& url) const {
    if (!url.isLocalFile()) {
        return std::nullopt;
    }
    const QString path = url.toLocalFile();
    const QFileInfo file(path);
    // Tested before the suffix, so a folder called `x.desktop` is read as a bundle.
    if (file.isDir()) {
        return readBundle(path);
    }
    if (!file.fileName().endsWith(desktopSuffix)) {
        return std::nullopt;
    }
    GDesktopAppInfo* app = readDesktopEntry(path);
    if (!app) {
        return std::nullopt;
    }
    std::optional<PropertyList> name = untranslatedName(app);
    g_object_unref(app);
    QString identifier = desktopFileID(path);
    // The ID still ends in the suffix tested above: `kde/foo.desktop` in an applications folder
    // has the ID `kde-foo.desktop` and the identifier `kde-foo`. A file named just `.desktop` can
    // leave nothing, which is refused.
    identifier.chop(desktopSuffix.size());
    if (identifier.isEmpty()) {
        return std::nullopt;
    }
    return ApplicationInfo{identifier, std::nullopt, std::move(name)};
}

QStringList GioApplicationReader::applicationFolders() const {
    // The user's own folder comes first and so wins over the system's.
    QStringList dataFolders{locations_.applicationSupportDirectory()};
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) {
        dataDirs = QStringLiteral("/usr/local/share/:/usr/share/");
    }
    for (const QString& folder : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // The XDG rules have relative entries ignored.
        if (QDir::isAbsolutePath(folder)) {
            dataFolders.append(folder);
        }
    }
    QStringList folders;
    for (const QString& folder : dataFolders) {
        // Cleaning turns `/usr/share//applications` into `/usr/share/applications`; with the
        // doubled slash, the prefix test in `desktopFileID` would miss.
        folders.append(QDir::cleanPath(folder + QStringLiteral("/applications")));
    }
    return folders;
}

QString GioApplicationReader::desktopFileID(const QString& path) const {
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (const QString& folder : applicationFolders()) {
        // The slash keeps `/usr/share/applications-old/x.desktop` from matching
        // `/usr/share/applications`.
        const QString prefix = folder + QLatin1Char('/');
        if (file.startsWith(prefix)) {
            return file.mid(prefix.size()).replace(QLatin1Char('/'), QLatin1Char('-'));
        }
    }
    return QFileInfo(file).fileName();
}

ApplicationReader& ApplicationReader::shared() {
    return ServiceContext::current().get<ApplicationReader>();
}

std::unique_ptr<ApplicationReader> ApplicationReader::create(ServiceContext& context) {
    return std::make_unique<GioApplicationReader>(context.get<FileLocations>());
}

}  // namespace pellora::platform
