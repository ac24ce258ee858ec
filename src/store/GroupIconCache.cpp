/*
 * Holds the images in one hash behind a reader-writer lock: lookups share the lock, while storing
 * and removing take it alone. shared() fetches its instance from the current ServiceContext.
 */
#include "store/GroupIconCache.h"

#include "platform/ServiceContext.h"

#include <mutex>

namespace pellora {

std::optional<QImage> GroupIconCache::cachedImage(const QUuid& groupID) const {
    std::shared_lock lock(mutex_);
    const auto it = cache_.constFind(groupID);
    if (it == cache_.constEnd()) {
        return std::nullopt;
    }
    // The copy shares its pixels by reference count, so the caller's image stays valid even if the
    // entry is removed right after.
    return *it;
}

void GroupIconCache::storeImage(const QImage& image, const QUuid& groupID) {
    std::unique_lock lock(mutex_);
    cache_.insert(groupID, image);
}

void GroupIconCache::invalidate(const QUuid& groupID) {
    std::unique_lock lock(mutex_);
    cache_.remove(groupID);
}

void GroupIconCache::invalidateAll() {
    QHash<QUuid, QImage> emptied;
    {
        std::unique_lock lock(mutex_);
        cache_.swap(emptied);
    }
    // The old images are released outside the lock.
}

GroupIconCache& GroupIconCache::shared() {
    return ServiceContext::current().get<GroupIconCache>();
}

std::unique_ptr<GroupIconCache> GroupIconCache::create(ServiceContext&) {
    return std::make_unique<GroupIconCache>();
}

}  // namespace pellora
