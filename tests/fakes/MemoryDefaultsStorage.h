#pragma once

#include "platform/UserDefaults.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace pellora::test {

// Defaults kept in memory, shared by every UserDefaults over it. It can be told to refuse opening
// a domain, as storage does when a suite's folder or file cannot be made.
class MemoryDefaultsStorage : public platform::DefaultsStorage {
public:
    bool open(const QString& domain) override;
    std::shared_ptr<const platform::PropertyList::Dictionary> load(const QString& domain) override;
    using DefaultsStorage::store;
    bool store(const QString& domain, const Changes& changes) override;

    void refuseOpening(const QString& domain);
    // Values as another process would leave them, without going through a UserDefaults.
    void replace(const QString& domain, platform::PropertyList::Dictionary values);

private:
    mutable std::mutex mutex_;
    std::map<QString, std::shared_ptr<const platform::PropertyList::Dictionary>> domains_;
    std::set<QString> refused_;
};

}  // namespace pellora::test
