#pragma once

#include <QHash>
#include <QImage>
#include <QUuid>

#include <memory>
#include <optional>
#include <shared_mutex>

namespace pellora {
class ServiceContext;

// At most one rendered tile image per group, keyed by the group alone (not by size): the first
// image stored for a group answers every later request until it is removed. Used from the main
// thread and from the thread pool: reads run side by side, writes alone. A write finishes
// before the call returns, so a read that follows on the same thread sees it.
class GroupIconCache {
public:
    std::optional<QImage> cachedImage(const QUuid& groupID) const;
    void storeImage(const QImage& image, const QUuid& groupID);
    void invalidate(const QUuid& groupID);
    void invalidateAll();

    static GroupIconCache& shared();
    static std::unique_ptr<GroupIconCache> create(ServiceContext& context);

private:
    mutable std::shared_mutex mutex_;
    QHash<QUuid, QImage> cache_;
};

}  // namespace pellora
