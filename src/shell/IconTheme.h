#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pellora {

namespace platform {
class FileLocations;
}

// Finds icon files by name the way the freedesktop icon-theme rules say: the chosen theme, the
// themes it inherits, then "hicolor", in every base folder; an exact size match first, else the
// closest size; then a file of that name lying directly in a base folder. Thread-safe.
class IconTheme {
public:
    // `baseDirectories` in search order; each may hold theme folders and loose icon files.
    IconTheme(QString themeName, QStringList baseDirectories);

    // The user's theme (GTK's gtk-icon-theme-name, else "Adwaita") over ~/.icons,
    // $XDG_DATA_HOME/icons, $XDG_DATA_DIRS/*/icons and /usr/share/pixmaps.
    static IconTheme fromEnvironment(const platform::FileLocations& locations);

    const QString& themeName() const { return themeName_; }
    const QStringList& baseDirectories() const { return baseDirectories_; }

    // The file for `iconName` at `size` logical pixels and `scale`, or empty.
    QString lookup(const QString& iconName, int size, int scale = 1) const;

private:
    struct Directory {
        enum class Type { Fixed, Scalable, Threshold };
        QString name;
        int size = 0;
        int scale = 1;
        int minSize = 0;
        int maxSize = 0;
        int threshold = 2;
        Type type = Type::Threshold;

        bool matches(int iconSize, int iconScale) const;
        int distance(int iconSize, int iconScale) const;
    };
    struct Theme {
        QString name;
        QStringList inherits;
        std::vector<Directory> directories;
        QStringList roots;  // the existing folders base/name
    };

    const Theme* theme(const QString& name) const;
    QString lookupIcon(const Theme& theme, const QString& iconName, int size, int scale) const;
    QString findInThemes(const QString& themeName, const QString& iconName, int size, int scale,
                         QSet<QString>& visited) const;
    bool exists(const QString& folder, const QString& file) const;

    // Parsed themes and folder listings, filled as lookups need them.
    struct Cache {
        std::mutex mutex;
        std::map<QString, std::optional<Theme>> themes;
        QHash<QString, QSet<QString>> listings;
    };

    QString themeName_;
    QStringList baseDirectories_;
    std::unique_ptr<Cache> cache_ = std::make_unique<Cache>();
};

}  // namespace pellora
