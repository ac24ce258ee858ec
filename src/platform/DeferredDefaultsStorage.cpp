/*
 * Puts an in-memory layer of changes in front of another defaults storage. store() records
 * changes, load() lays them over what the storage returns, and synchronize() writes a copied batch
 * and then drops what was written. mutex_ guards the pending changes, overlayMutex_ the cached
 * overlay, and writeMutex_ is held through a whole write. The destructor makes a last attempt to
 * write.
 */
#include "platform/DeferredDefaultsStorage.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"

namespace pellora::platform {

namespace {

const Log& deferredLog() {
    static const Log instance(QStringLiteral("com.ostrel.pellora"), QStringLiteral("defaults"));
    return instance;
}

}  // namespace

DeferredDefaultsStorage::DeferredDefaultsStorage(std::unique_ptr<DefaultsStorage> storage)
    : storage_(std::move(storage)) {}

DeferredDefaultsStorage::~DeferredDefaultsStorage() {
    synchronize();
}

bool DeferredDefaultsStorage::open(const QString& domain) {
    return storage_->open(domain);
}

bool DeferredDefaultsStorage::accepts(const PropertyList& value, QString* error) const {
    return storage_->accepts(value, error);
}

std::shared_ptr<const PropertyList::Dictionary> DeferredDefaultsStorage::load(
    const QString& domain) {
    std::shared_lock lock(mutex_);
    std::shared_ptr<const PropertyList::Dictionary> base = storage_->load(domain);
    const auto found = domains_.find(domain);
    if (found == domains_.end() || found->second.pending.empty()) {
        return base;
    }
    Domain& pending = found->second;
    std::lock_guard overlayLock(overlayMutex_);
    // The cached overlay is reused while neither the base nor the pending changes moved. Holding
    // on to base keeps the old dictionary alive, so a new one cannot appear at the same address
    // and pass for it.
    if (pending.base != base || pending.overlayVersion != pending.version || !pending.overlay) {
        PropertyList::Dictionary values = *base;
        for (const auto& [key, change] : pending.pending) {
            if (change.value) {
                values[key] = *change.value;
            } else {
                values.erase(key);
            }
        }
        pending.base = base;
        pending.overlay = std::make_shared<const PropertyList::Dictionary>(std::move(values));
        pending.overlayVersion = pending.version;
    }
    return pending.overlay;
}

bool DeferredDefaultsStorage::store(const QString& domain, const Changes& changes) {
    // Every value is checked before the lock is taken and anything is recorded, so one refused
    // value leaves the whole set out.
    for (const auto& [key, value] : changes) {
        QString error;
        if (value && !storage_->accepts(*value, &error)) {
            deferredLog().warning(
                QStringLiteral("Cannot store \"%1\" in %2: %3").arg(key, domain, error));
            return false;
        }
    }
    std::unique_lock lock(mutex_);
    Domain& pending = domains_[domain];
    for (const auto& [key, value] : changes) {
        pending.pending[key] = Pending{value, ++nextSequence_};
    }
    ++pending.version;
    return true;
}

bool DeferredDefaultsStorage::hasPendingChanges() const {
    std::shared_lock lock(mutex_);
    for (const auto& [domain, pending] : domains_) {
        if (!pending.pending.empty()) {
            return true;
        }
    }
    return false;
}

bool DeferredDefaultsStorage::synchronize() {
    std::lock_guard writing(writeMutex_);
    std::map<QString, std::map<QString, Pending>> batch;
    {
        // The batch is copied so that mutex_ is free during the slow write, and load() and store()
        // can go on meanwhile.
        std::shared_lock lock(mutex_);
        for (const auto& [domain, pending] : domains_) {
            if (!pending.pending.empty()) {
                batch.emplace(domain, pending.pending);
            }
        }
    }
    bool written = true;
    for (const auto& [domain, taken] : batch) {
        Changes changes;
        for (const auto& [key, change] : taken) {
            changes.emplace(key, change.value);
        }
        if (!storage_->store(domain, changes)) {
            deferredLog().warning(
                QStringLiteral("The defaults of %1 could not be written; the changes stay "
                               "pending")
                    .arg(domain));
            written = false;
            continue;
        }
        // Only now, with the storage showing the values, may the overlay lose them.
        std::unique_lock lock(mutex_);
        Domain& pending = domains_[domain];
        for (const auto& [key, change] : taken) {
            const auto found = pending.pending.find(key);
            // A key stored again during the write has a newer sequence: if 5 was written and 7 is
            // pending now, 7 stays for the next write.
            if (found != pending.pending.end() && found->second.sequence == change.sequence) {
                pending.pending.erase(found);
            }
        }
        // Makes load() rebuild its overlay without the changes just dropped.
        ++pending.version;
    }
    return written;
}

void DeferredDefaultsStorage::writeInBackground(
    const std::shared_ptr<DeferredDefaultsStorage>& self, Dispatch& dispatch) {
    // The order matters: the flag is raised only when something is pending, as otherwise no queued
    // task would lower it again.
    if (!self->hasPendingChanges() || self->writeQueued_.exchange(true)) {
        return;
    }
    dispatch.global([self] {
        // Lowered before the write, so a change arriving after the batch was copied can queue
        // another one.
        self->writeQueued_ = false;
        self->synchronize();
    });
}

}  // namespace pellora::platform
