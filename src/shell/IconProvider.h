#pragma once

#include "shell/IconTheme.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>

namespace pellora {

class ServiceContext;

namespace platform {
class Dispatch;
class Workspace;
}  // namespace platform

// The shared cache of application icons by bundle identifier, 64 by 64 points, with the generic
// application icon for applications that cannot be found. Entries are never evicted. Any thread:
// reads share the cache, writes take it alone; loading happens outside the lock. Images only
// (never pixmaps), so that background threads may load them.
class IconProvider {
public:
    static constexpr int iconSize = 64;

    // `devicePixelRatio` sets the pixel size of the images (64 × ratio, with the ratio recorded);
    // `bundledFallback` is the image file used when the theme has no generic application icon.
    IconProvider(platform::Workspace& workspace, platform::Dispatch& dispatch, IconTheme theme,
                 qreal devicePixelRatio = 1.0, const QString& bundledFallback = {});
    ~IconProvider();
    IconProvider(const IconProvider&) = delete;
    IconProvider& operator=(const IconProvider&) = delete;

    static IconProvider& shared();
    static std::unique_ptr<IconProvider> create(ServiceContext& context);

    // The cached icon, else loaded on the calling thread and stored; never a null image.
    QImage icon(const QString& bundleID);
    std::optional<QImage> cachedIcon(const QString& bundleID) const;
    // Loads the icons of the identifiers not cached yet on the thread pool, in list order.
    void prefetch(const QStringList& bundleIDs);
    // The application's icon, or the fallback; the cache is left alone.
    QImage loadIcon(const QString& bundleID) const;
    void setIcon(const QImage& image, const QString& bundleID);

    const QImage& fallback() const { return fallback_; }

    // Draws an image file into a square of `pixels`, kept in proportion and centred. SVG is
    // rendered at that size; other formats are decoded with Qt's allocation limit and scaled.
    static QImage renderFile(const QString& path, int pixels);

private:
    QImage imageFor(const QString& path) const;

    platform::Workspace& workspace_;
    platform::Dispatch& dispatch_;
    IconTheme theme_;
    qreal devicePixelRatio_;
    QImage fallback_;

    mutable std::shared_mutex mutex_;
    QHash<QString, QImage> cache_;

    // Background work holds this shared while it runs; the destructor takes it alone and then
    // clears it, so work that runs later does nothing.
    struct Lifetime {
        std::shared_mutex mutex;
        IconProvider* provider = nullptr;
    };
    std::shared_ptr<Lifetime> lifetime_;
};

}  // namespace pellora
