#pragma once

#include "PaneFixture.h"
#include "fakes/FakeApplicationReader.h"
#include "fakes/FakeDistributedNotificationCenter.h"
#include "shell/StandaloneService.h"
#include "store/AppGroup.h"
#include "store/ConfigManager.h"
#include "store/UuidText.h"

#include <QList>
#include <QSignalSpy>

#include <initializer_list>

namespace pellora::test {

// Standalone copies whose running test answers from a list, one answer per call (false once
// the list is used up), and which records the icon refreshes asked for.
class ListedStandalone : public StandaloneService {
public:
    bool isAgentRunning(const AppGroup&) const override {
        ++runningTests;
        return !running.isEmpty() && running.takeFirst();
    }
    void refreshIcon(const AppGroup& group) override { refreshed.append(group); }

    mutable QList<bool> running;
    mutable int runningTests = 0;
    QList<AppGroup> refreshed;
};

inline AppItem app(const char* id) {
    return {QString::fromLatin1(id).toUpper(), QString::fromLatin1(id)};
}

inline AppGroup group(const char* name, std::initializer_list<const char*> ids = {},
                      bool standalone = false) {
    QList<AppItem> apps;
    for (const char* id : ids) {
        apps.append(app(id));
    }
    AppGroup made = AppGroup::created(QString::fromUtf8(name), QStringLiteral("⭐"), apps);
    made.isStandalone = standalone;
    return made;
}

// The editor's world: the real store on defaults in memory and a fake clock, applications the
// test declares, a simulated session bus and standalone copies answering from a list.
class EditorTest : public PaneTest {
protected:
    EditorTest() {
        reader = &static_cast<FakeApplicationReader&>(services.install<platform::ApplicationReader>(
            std::make_unique<FakeApplicationReader>()));
        notices = &static_cast<FakeDistributedNotificationCenter&>(
            services.install<platform::DistributedNotificationCenter>(
                std::make_unique<FakeDistributedNotificationCenter>()));
        standalone = &static_cast<ListedStandalone&>(
            services.install<StandaloneService>(std::make_unique<ListedStandalone>()));
    }

    static ConfigManager& store() { return ConfigManager::shared(); }

    // The stored group with `id`; the test fails without one.
    static AppGroup stored(const QUuid& id) {
        for (const AppGroup& g : store().groups()) {
            if (g.id == id) {
                return g;
            }
        }
        ADD_FAILURE() << "no group " << uuidString(id).toStdString();
        return {};
    }

    FakeApplicationReader* reader = nullptr;
    FakeDistributedNotificationCenter* notices = nullptr;
    ListedStandalone* standalone = nullptr;
};

}  // namespace pellora::test
