/*
 * Keeps rendered tiles in a hash behind a shared mutex and ties that hash to the store's
 * invalidation object. create registers a handler that empties the cache, and the destructor takes
 * it off again.
 */
#include "shell/GroupIconProvider.h"

#include "platform/ServiceContext.h"
#include "store/GroupIconInvalidation.h"

#include <mutex>

namespace pellora {

GroupIconProvider::~GroupIconProvider() {
    // The handler holds a raw pointer to this provider, so it must go first. A provider not made
    // by create has no invalidation to detach from.
    if (invalidation_) {
        invalidation_->setHandler({});
    }
}

std::optional<QImage> GroupIconProvider::cachedImage(const QUuid& groupID) const {
    std::shared_lock lock(mutex_);
    const auto it = cache_.constFind(groupID);
    if (it == cache_.constEnd()) {
        return std::nullopt;
    }
    // The copy is made before the lock is released; QImage shares its pixels, so it is cheap.
    return *it;
}

void GroupIconProvider::storeImage(const QImage& image, const QUuid& groupID) {
    std::unique_lock lock(mutex_);
    cache_.insert(groupID, image);
}

void GroupIconProvider::invalidate(const QUuid& groupID) {
    std::unique_lock lock(mutex_);
    cache_.remove(groupID);
}

void GroupIconProvider::invalidateAll() {
    QHash<QUuid, QImage> emptied;
    {
        std::unique_lock lock(mutex_);
        cache_.swap(emptied);
    }
    // The old images are released outside the lock.
}

GroupIconProvider& GroupIconProvider::shared() {
    return ServiceContext::current().get<GroupIconProvider>();
}

std::unique_ptr<GroupIconProvider> GroupIconProvider::create(ServiceContext& context) {
    auto provider = std::make_unique<GroupIconProvider>();
    // The invalidation is made first, so it outlives the provider in the context.
    provider->invalidation_ = &context.get<GroupIconInvalidation>();
    provider->invalidation_->setHandler([raw = provider.get()] { raw->invalidateAll(); });
    return provider;
}

}  // namespace pellora
