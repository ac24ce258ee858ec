#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>

namespace pellora {
class GroupIconInvalidation;
class ServiceContext;
struct AppGroup;

// A group's square tile: its emoji, or a grid of its first four applications' icons, on a
// rounded square of its colour. Sizes are in points, one pixel each; images are
// Format_ARGB32_Premultiplied, drawn on the caller's thread (any thread).
//
// The cache holds at most one tile per group, keyed by the group alone (not by size): the
// first image stored for a group answers every later request until it is removed. Reads run
// side by side, writes alone. A write finishes before the call returns, so a read that follows
// on the same thread sees it.
class GroupIconProvider {
public:
    // Where everything goes in a tile of one size, y growing downwards.
    struct Geometry {
        double size = 0;
        double inset = 0;
        double side = 0;
        double cornerRadius = 0;
        double emojiFontSize = 0;
        QRectF square;
        QRectF inner;
        QRectF single;  // the one application of a one-application grid
        double gap = 0;
        double cell = 0;
        double step = 0;

        static Geometry forSize(double size);
        // Application i (0...3) of a grid of two to four: left to right, top row first.
        QRectF cellRect(int i) const;
    };

    GroupIconProvider() = default;
    ~GroupIconProvider();
    GroupIconProvider(const GroupIconProvider&) = delete;
    GroupIconProvider& operator=(const GroupIconProvider&) = delete;

    static GroupIconProvider& shared();
    // Connected to the group store's invalidation, so every change of the groups empties it.
    static std::unique_ptr<GroupIconProvider> create(ServiceContext& context);

    // The cached tile, else rendered by the style rule and stored. A size that gives no bitmap
    // gives a null image, and nothing is stored.
    QImage icon(const AppGroup& group, double size);

    std::optional<QImage> cachedImage(const QUuid& groupID) const;
    void storeImage(const QImage& image, const QUuid& groupID);
    void invalidate(const QUuid& groupID);
    void invalidateAll();

    // Uncached. Null when the size gives no bitmap.
    static QImage renderEmojiIcon(const AppGroup& group, double size);
    static QImage renderGridIcon(const AppGroup& group, double size);
    // The same with the applications' icons from `iconFor` instead of the shared icon cache.
    using IconLookup = std::function<QImage(const QString& bundleID)>;
    static QImage renderGridIcon(const AppGroup& group, double size, const IconLookup& iconFor);
    // The tile by the style rule, for the icon file; nothing when the size gives no bitmap.
    static std::optional<QImage> cgImage(const AppGroup& group, double size);
    // The group's colour, else grey (199, 199, 199).
    static QColor fillColor(const AppGroup& group);
    // A transparent bitmap of the integer part of size, or a null image when size is not a
    // finite number from 1 to 16384.
    static QImage makeBitmap(double size);

    static constexpr double maximumSize = 16384;

private:
    static QImage render(const AppGroup& group, double size);

    mutable std::shared_mutex mutex_;
    QHash<QUuid, QImage> cache_;
    GroupIconInvalidation* invalidation_ = nullptr;
};

}  // namespace pellora
