/*
 * Resolves an icon name to a file path by walking theme folders described by index.theme files.
 * lookup drives the search: findInThemes goes through a theme and its parents depth first, theme
 * parses and caches one theme, and lookupIcon picks the best folder inside it. Parsed themes and
 * folder listings stay in the cache for the life of the object, so changes on disk after the first
 * look are not noticed. One plain mutex guards both, and theme and exists each take it themselves,
 * so neither may be called while it is held.
 */
#include "shell/IconTheme.h"

#include "platform/FileLocations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <climits>
#include <cstdlib>

namespace pellora {

namespace {

// In order of preference: within one folder a PNG is taken before an SVG, and an SVG before an
// XPM.
const char* const kExtensions[] = {"png", "svg", "xpm"};

// index.theme and settings.ini: "[Group]" lines and "Key=Value" lines; '#' starts a comment.
std::map<QString, std::map<QString, QString>> readIni(const QString& path) {
    std::map<QString, std::map<QString, QString>> groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return groups;
    }
    // Lines ahead of the first header are stored under the empty group name.
    QString group;
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) ||
            line.startsWith(QLatin1Char(';'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Requires at least one character before the sign, so "=value" is dropped. As emplace
        // leaves existing entries alone, the first of several equal keys in a group wins.
        if (equals > 0) {
            groups[group].emplace(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
        }
    }
    return groups;
}

// Blank items vanish: "a, ,b" gives "a" and "b".
QStringList splitList(const QString& value) {
    QStringList items;
    for (const QString& item : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!item.trimmed().isEmpty()) {
            items.append(item.trimmed());
        }
    }
    return items;
}

// A missing key and a value that is no integer are treated alike: both give `fallback`.
int intValue(const std::map<QString, QString>& group, const char* key, int fallback) {
    const auto it = group.find(QLatin1String(key));
    if (it == group.end()) {
        return fallback;
    }
    bool ok = false;
    const int value = it->second.toInt(&ok);
    return ok ? value : fallback;
}

}  // namespace

bool IconTheme::Directory::matches(int iconSize, int iconScale) const {
    // Scales have to be equal here, so a folder of size 32 at scale 2 does not match size 64 at
    // scale 1, though both mean 64 pixels. Such a folder can still be chosen through distance.
    if (scale != iconScale) {
        return false;
    }
    switch (type) {
        case Type::Fixed:
            return size == iconSize;
        case Type::Scalable:
            return minSize <= iconSize && iconSize <= maxSize;
        case Type::Threshold:
            // With size 48 and threshold 2, requests from 46 to 50 match.
            return size - threshold <= iconSize && iconSize <= size + threshold;
    }
    return false;
}

int IconTheme::Directory::distance(int iconSize, int iconScale) const {
    // Distances are measured in real pixels, size times scale, so folders of different scales can
    // be compared: size 32 at scale 2 is at distance 0 from a request for 64 at scale 1.
    const int wanted = iconSize * iconScale;
    switch (type) {
        case Type::Fixed:
            return std::abs(size * scale - wanted);
        case Type::Scalable:
            if (wanted < minSize * scale) {
                return minSize * scale - wanted;
            }
            if (wanted > maxSize * scale) {
                return wanted - maxSize * scale;
            }
            return 0;
        case Type::Threshold:
            if (wanted < (size - threshold) * scale) {
                return minSize * scale - wanted;
            }
            if (wanted > (size + threshold) * scale) {
                return wanted - maxSize * scale;
            }
            return 0;
    }
    return INT_MAX;
}

IconTheme::IconTheme(QString themeName, QStringList baseDirectories)
    : themeName_(std::move(themeName)), baseDirectories_(std::move(baseDirectories)) {}

IconTheme IconTheme::fromEnvironment(const platform::FileLocations& locations) {
    QStringList bases;
    bases.append(locations.homeDirectory() + QStringLiteral("/.icons"));
    bases.append(locations.applicationSupportDirectory() + QStringLiteral("/icons"));
    // An unset variable and an empty one both lead to the default folders.
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) {
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    }
    for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir)) {
            // Relative entries are skipped. Cleaning turns "/usr/share/" into "/usr/share", so
            // that removeDuplicates recognises the two as one; it keeps the first occurrence and
            // with it the search order.
            bases.append(QDir::cleanPath(dir) + QStringLiteral("/icons"));
        }
    }
    bases.append(QStringLiteral("/usr/share/pixmaps"));
    bases.removeDuplicates();

    QString theme = QStringLiteral("Adwaita");
    const auto settings =
        readIni(locations.configurationDirectory() + QStringLiteral("/gtk-3.0/settings.ini"));
    // The name is used only if it is non-empty and has no slash, because it becomes a folder name
    // under each base; otherwise the default stays.
    if (const auto group = settings.find(QStringLiteral("Settings")); group != settings.end()) {
        if (const auto name = group->second.find(QStringLiteral("gtk-icon-theme-name"));
            name != group->second.end() && !name->second.isEmpty() &&
            !name->second.contains(QLatin1Char('/'))) {
            theme = name->second;
        }
    }
    return IconTheme(theme, bases);
}

// Returns null for a theme without a usable index. The pointer stays valid after the lock is
// released, because std::map does not move its elements and nothing erases or changes an entry
// once it is stored.
const IconTheme::Theme* IconTheme::theme(const QString& name) const {
    // Theme names come from index files too: a name that is no plain folder name names nothing.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..") ||
        name == QLatin1String(".")) {
        return nullptr;
    }
    std::lock_guard lock(cache_->mutex);
    // An empty optional records a theme that was searched for and not found, which spares the disk
    // on the next request.
    if (const auto it = cache_->themes.find(name); it != cache_->themes.end()) {
        return it->second ? &*it->second : nullptr;
    }
    std::optional<Theme> parsed;
    for (const QString& base : baseDirectories_) {
        const QString root = base + QLatin1Char('/') + name;
        if (!QFileInfo(root).isDir()) {
            continue;
        }
        // The first usable index describes the theme. Once it is read, folders of the same name in
        // later bases only add a root and need no index of their own.
        if (!parsed) {
            const QString index = root + QStringLiteral("/index.theme");
            if (!QFileInfo(index).isFile()) {
                continue;
            }
            const auto ini = readIni(index);
            const auto header = ini.find(QStringLiteral("Icon Theme"));
            if (header == ini.end()) {
                continue;
            }
            Theme theme;
            theme.name = name;
            if (const auto it = header->second.find(QStringLiteral("Inherits"));
                it != header->second.end()) {
                theme.inherits = splitList(it->second);
            }
            QStringList names;
            for (const char* key : {"Directories", "ScaledDirectories"}) {
                if (const auto it = header->second.find(QLatin1String(key));
                    it != header->second.end()) {
                    names += splitList(it->second);
                }
            }
            // A folder may be named under both keys; it should be tried only once, at its first
            // position.
            names.removeDuplicates();
            for (const QString& directoryName : names) {
                const auto group = ini.find(directoryName);
                if (group == ini.end()) {
                    continue;
                }
                Directory directory;
                directory.name = directoryName;
                directory.size = intValue(group->second, "Size", 0);
                // Size is the one value without a usable default: a folder lacking it, or giving
                // zero or less, is left out.
                if (directory.size <= 0) {
                    continue;
                }
                directory.scale = intValue(group->second, "Scale", 1);
                // The bounds default to the size itself, so a Scalable folder with Size=48 and no
                // bounds matches 48 alone. A missing or unknown Type counts as Threshold.
                directory.minSize = intValue(group->second, "MinSize", directory.size);
                directory.maxSize = intValue(group->second, "MaxSize", directory.size);
                directory.threshold = intValue(group->second, "Threshold", 2);
                const auto type = group->second.find(QStringLiteral("Type"));
                const QString typeName = type == group->second.end() ? QString() : type->second;
                directory.type = typeName == QLatin1String("Fixed") ? Directory::Type::Fixed
                                 : typeName == QLatin1String("Scalable")
                                     ? Directory::Type::Scalable
                                     : Directory::Type::Threshold;
                theme.directories.push_back(std::move(directory));
            }
            parsed = std::move(theme);
        }
        parsed->roots.append(root);
    }
    // Stored even when nothing was parsed, so that failure is remembered as well.
    auto [it, inserted] = cache_->themes.emplace(name, std::move(parsed));
    return it->second ? &*it->second : nullptr;
}

bool IconTheme::exists(const QString& folder, const QString& file) const {
    std::lock_guard lock(cache_->mutex);
    auto it = cache_->listings.find(folder);
    // The folder is listed once and later questions are answered from the set, which saves a file
    // system call for each mix of name and extension. A folder that does not exist yields an empty
    // set, remembered in the same way.
    if (it == cache_->listings.end()) {
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
        it = cache_->listings.insert(folder, QSet<QString>(names.begin(), names.end()));
    }
    return it->contains(file);
}

QString IconTheme::lookupIcon(const Theme& theme, const QString& iconName, int size,
                              int scale) const {
    // First pass, exact matches: the order of folders in the index counts first, then the order of
    // roots, then the extension. The first file found ends the search.
    for (const Directory& directory : theme.directories) {
        if (!directory.matches(size, scale)) {
            continue;
        }
        for (const QString& root : theme.roots) {
            const QString folder = root + QLatin1Char('/') + directory.name;
            for (const char* extension : kExtensions) {
                const QString file = iconName + QLatin1Char('.') + QLatin1String(extension);
                if (exists(folder, file)) {
                    return folder + QLatin1Char('/') + file;
                }
            }
        }
    }
    QString closest;
    int best = INT_MAX;
    for (const Directory& directory : theme.directories) {
        const int distance = directory.distance(size, scale);
        // The comparison is strict, so among equally distant folders the one listed first wins.
        // `best` drops only when a file is really found; a near folder without the icon does not
        // shut out a farther one that has it.
        if (distance >= best) {
            continue;
        }
        for (const QString& root : theme.roots) {
            const QString folder = root + QLatin1Char('/') + directory.name;
            for (const char* extension : kExtensions) {
                const QString file = iconName + QLatin1Char('.') + QLatin1String(extension);
                // After a hit, `best` equals `distance`, so the remaining roots and extensions of
                // this folder are passed over without a listing.
                if (distance < best && exists(folder, file)) {
                    closest = folder + QLatin1Char('/') + file;
                    best = distance;
                }
            }
        }
    }
    return closest;
}

QString IconTheme::findInThemes(const QString& themeName, const QString& iconName, int size,
                                int scale, QSet<QString>& visited) const {
    // The set is shared by the whole search, which ends inheritance loops such as A inheriting B
    // and B inheriting A, and keeps a parent reached by two paths from being searched twice.
    if (visited.contains(themeName)) {
        return {};
    }
    visited.insert(themeName);
    const Theme* found = theme(themeName);
    if (!found) {
        return {};
    }
    // A file of any size in this theme is preferred to an exact match in a parent, since parents
    // are asked only when nothing is found here.
    QString file = lookupIcon(*found, iconName, size, scale);
    if (!file.isEmpty()) {
        return file;
    }
    for (const QString& parent : found->inherits) {
        file = findInThemes(parent, iconName, size, scale, visited);
        if (!file.isEmpty()) {
            return file;
        }
    }
    return {};
}

QString IconTheme::lookup(const QString& iconName, int size, int scale) const {
    // The name becomes part of a path, so a slash or a leading dot is refused to keep the result
    // inside the folders searched.
    if (iconName.isEmpty() || iconName.contains(QLatin1Char('/')) ||
        iconName.startsWith(QLatin1Char('.'))) {
        return {};
    }
    QSet<QString> visited;
    QString file = findInThemes(themeName_, iconName, size, scale, visited);
    if (file.isEmpty()) {
        // Passing the same set makes this return at once when "hicolor" was already reached as the
        // chosen theme or a parent.
        file = findInThemes(QStringLiteral("hicolor"), iconName, size, scale, visited);
    }
    if (!file.isEmpty()) {
        return file;
    }
    // Loose files carry no size information, so neither `size` nor `scale` plays a part here; base
    // order decides, then extension.
    for (const QString& base : baseDirectories_) {
        for (const char* extension : kExtensions) {
            const QString name = iconName + QLatin1Char('.') + QLatin1String(extension);
            if (exists(base, name)) {
                return base + QLatin1Char('/') + name;
            }
        }
    }
    return {};
}

}  // namespace pellora
