#pragma once

#include "fakes/FakeDispatch.h"
#include "fakes/MemoryDefaultsStorage.h"
#include "platform/UserDefaults.h"
#include "store/SharedDefaults.h"
#include "support/TestContext.h"

#include <QStringList>

#include <map>

namespace pellora::test {

// Defaults in memory that count what is written, key by key.
class CountingDefaultsStorage : public MemoryDefaultsStorage {
public:
    using MemoryDefaultsStorage::store;
    bool store(const QString& domain, const Changes& changes) override {
        for (const auto& change : changes) {
            ++(*writes)[change.first];
        }
        return MemoryDefaultsStorage::store(domain, changes);
    }

    std::shared_ptr<std::map<QString, int>> writes = std::make_shared<std::map<QString, int>>();
};

// A settings pane's world: defaults in memory on a fake clock, so that the change notices
// arrive when the test lets the main queue run.
class PaneTest : public ContextTest {
protected:
    PaneTest() {
        auto fakeDispatch = std::make_unique<FakeDispatch>();
        dispatch = fakeDispatch.get();
        services.install<platform::Dispatch>(std::move(fakeDispatch));
        auto storage = std::make_unique<CountingDefaultsStorage>();
        writes = storage->writes;
        services.install<platform::UserDefaultsCenter>(
            std::make_unique<platform::UserDefaultsCenter>(std::move(storage), *dispatch,
                                                           QStringLiteral("com.pellora.Pellora")));
    }

    // Writes reach the storage and their notices the panes.
    void settle() {
        platform::UserDefaultsCenter::shared().synchronize();
        dispatch->runMainQueue();
    }

    int writesOf(const QString& key) const {
        const auto found = writes->find(key);
        return found == writes->end() ? 0 : found->second;
    }
    int allWrites() const {
        int total = 0;
        for (const auto& entry : *writes) {
            total += entry.second;
        }
        return total;
    }

    FakeDispatch* dispatch = nullptr;
    std::shared_ptr<std::map<QString, int>> writes;
};

}  // namespace pellora::test
