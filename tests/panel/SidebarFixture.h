/*
 * Gives the sidebar tests a real ConfigManager whose surroundings are fakes: storage in memory,
 * file locations under the test's home, and a main queue that moves only when a test runs it. The
 * constructor installs these services before a test first asks for the store. Tests then fill the
 * store with setGroups(), script the alerts through `alerts`, pump `dispatch` where work is
 * queued, and read the outcome back from the store.
 */
#pragma once

#include "fakes/FakeAlerts.h"
#include "fakes/FakeApplicationReader.h"
#include "fakes/FakeDispatch.h"
#include "fakes/FakeFileLocations.h"
#include "fakes/MemoryDefaultsStorage.h"
#include "platform/UserDefaults.h"
#include "shell/Alerts.h"
#include "store/AppShortcutsRefresher.h"
#include "store/ConfigManager.h"
#include "support/TestContext.h"

#include <QStringList>

#include <initializer_list>
#include <utility>

namespace pellora::test {

// A group store on fakes in the temporary home, a virtual main queue and scripted alerts.
class SidebarFixture : public ContextTest {
protected:
    // Both references are bound before the body runs, so `dispatch` can already be handed to the
    // defaults centre below.
    SidebarFixture()
        : dispatch(installed<platform::Dispatch, FakeDispatch>()),
          alerts(installed<Alerts, FakeAlerts>()) {
        services.install<platform::FileLocations>(std::make_unique<FakeFileLocations>(home.root()));
        services.install<platform::UserDefaultsCenter>(
            std::make_unique<platform::UserDefaultsCenter>(
                std::make_unique<MemoryDefaultsStorage>(), dispatch,
                QStringLiteral("com.pellora.Pellora")));
        services.install<platform::ApplicationReader>(std::make_unique<FakeApplicationReader>());
        services.install<AppShortcutsRefresher>(std::make_unique<AppShortcutsRefresher>());
    }

    template <class Interface, class Fake>
    Fake& installed() {
        auto fake = std::make_unique<Fake>();
        // The reference is taken before the pointer is moved away. Moving a unique_ptr leaves the
        // object where it is, so the reference holds for as long as the services keep the fake.
        Fake& made = *fake;
        services.install<Interface>(std::move(fake));
        return made;
    }

    ConfigManager& store() { return services.get<ConfigManager>(); }

    // Replaces the store's groups: each name, pinned when it starts with "*" (not kept in it).
    QList<AppGroup> setGroups(std::initializer_list<const char*> names) {
        QList<AppGroup> groups;
        for (const char* name : names) {
            QString text = QString::fromUtf8(name);
            // "*Work" gives a pinned group named "Work"; "Work" gives the same name unpinned.
            const bool pinned = text.startsWith(QLatin1Char('*'));
            AppGroup group = AppGroup::created(pinned ? text.mid(1) : text, QStringLiteral("📁"));
            group.isPinned = pinned;
            groups.append(group);
        }
        store().setGroups(groups);
        // Digits given to earlier groups would otherwise stay behind and point at identifiers that
        // are gone.
        store().setGroupShortcuts({});
        return groups;
    }

    QStringList storedNames() {
        QStringList names;
        for (const AppGroup& group : store().groups()) {
            names.append(group.name);
        }
        return names;
    }

    FakeDispatch& dispatch;
    FakeAlerts& alerts;
};

}  // namespace pellora::test
