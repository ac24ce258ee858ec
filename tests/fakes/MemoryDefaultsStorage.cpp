/*
 * Keeps the domains as immutable dictionaries behind shared pointers: a write builds a new
 * dictionary and swaps the pointer under the mutex, so a snapshot that load() gave out earlier
 * does not change beneath its reader.
 */
#include "fakes/MemoryDefaultsStorage.h"

namespace pellora::test {

using platform::PropertyList;

bool MemoryDefaultsStorage::open(const QString& domain) {
    std::lock_guard lock(mutex_);
    return !refused_.count(domain);
}

std::shared_ptr<const PropertyList::Dictionary> MemoryDefaultsStorage::load(const QString& domain) {
    std::lock_guard lock(mutex_);
    const auto found = domains_.find(domain);
    if (found == domains_.end()) {
        return std::make_shared<const PropertyList::Dictionary>();
    }
    return found->second;
}

bool MemoryDefaultsStorage::store(const QString& domain, const Changes& changes) {
    std::lock_guard lock(mutex_);
    const auto found = domains_.find(domain);
    // The stored dictionary is const and may still be held by readers, so the changes go into a
    // copy.
    PropertyList::Dictionary values =
        found == domains_.end() ? PropertyList::Dictionary{} : *found->second;
    for (const auto& [key, value] : changes) {
        if (value) {
            values[key] = *value;
        } else {
            // A change without a value deletes its key; deleting an absent key does nothing.
            values.erase(key);
        }
    }
    domains_[domain] = std::make_shared<const PropertyList::Dictionary>(std::move(values));
    return true;
}

void MemoryDefaultsStorage::refuseOpening(const QString& domain) {
    std::lock_guard lock(mutex_);
    refused_.insert(domain);
}

void MemoryDefaultsStorage::replace(const QString& domain, PropertyList::Dictionary values) {
    std::lock_guard lock(mutex_);
    domains_[domain] = std::make_shared<const PropertyList::Dictionary>(std::move(values));
}

}  // namespace pellora::test
