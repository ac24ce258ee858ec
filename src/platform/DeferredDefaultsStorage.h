#pragma once

#include "platform/UserDefaults.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace pellora::platform {

class Dispatch;

// Holds changes in memory in front of another storage and writes them later, together.
// Reads see the other storage (and so other processes' writes) with the changes not yet
// written laid over it, key by key. One write at a time; a write that fails keeps its changes
// pending for the next one. Safe to use from any thread.
class DeferredDefaultsStorage : public DefaultsStorage {
public:
    explicit DeferredDefaultsStorage(std::unique_ptr<DefaultsStorage> storage);
    ~DeferredDefaultsStorage() override;

    bool open(const QString& domain) override;
    std::shared_ptr<const PropertyList::Dictionary> load(const QString& domain) override;
    using DefaultsStorage::store;
    // Takes the changes at once; false (and nothing taken) when the storage cannot keep a value.
    bool store(const QString& domain, const Changes& changes) override;
    bool accepts(const PropertyList& value, QString* error = nullptr) const override;
    // Writes every pending change on the calling thread, after a write in progress.
    bool synchronize() override;

    // Queues a write of the pending changes on the global queue, unless one is queued already
    // or nothing is pending. The queued work keeps `self` alive.
    static void writeInBackground(const std::shared_ptr<DeferredDefaultsStorage>& self,
                                  Dispatch& dispatch);

    bool hasPendingChanges() const;

private:
    struct Pending {
        std::optional<PropertyList> value;
        std::uint64_t sequence;  // tells a change written from one made since
    };
    struct Domain {
        std::map<QString, Pending> pending;
        std::uint64_t version = 0;
        // The last overlay built, and what it was built from; under overlayMutex_.
        std::shared_ptr<const PropertyList::Dictionary> base;
        std::shared_ptr<const PropertyList::Dictionary> overlay;
        std::uint64_t overlayVersion = 0;
    };

    const std::unique_ptr<DefaultsStorage> storage_;
    // Held shared across a read of the storage, so a write cannot drop its pending changes
    // between that read and the overlay.
    mutable std::shared_mutex mutex_;
    std::mutex overlayMutex_;
    std::mutex writeMutex_;
    std::map<QString, Domain> domains_;
    std::uint64_t nextSequence_ = 0;
    std::atomic<bool> writeQueued_{false};
};

}  // namespace pellora::platform
