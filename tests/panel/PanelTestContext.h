/*
 * Gives the tests of the panel's views a ready application context: fakes go in as the platform
 * services, and ConfigManager, PopupSettings and RunningAppsMonitor work on top of them. A test
 * fills the workspace with install and run, stores groups, acts, then reads calls() or
 * storedIds(). Background work goes through HeldDispatch, which a test can switch to holding in
 * order to choose when, and in which order, results arrive.
 */
#pragma once

#include "fakes/FakeApplicationReader.h"
#include "fakes/FakeDispatch.h"
#include "fakes/FakeFileLocations.h"
#include "fakes/FakeWindowControl.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/MemoryDefaultsStorage.h"
#include "fakes/ScriptedAppChooser.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shell/AppChooser.h"
#include "shell/IconProvider.h"
#include "shell/RunningAppsMonitor.h"
#include "shell/StandaloneService.h"
#include "store/AppShortcutsRefresher.h"
#include "store/ConfigManager.h"
#include "store/Notifications.h"
#include "store/PopupSettings.h"
#include "store/SharedDefaults.h"
#include "support/TestContext.h"

#include <QStringList>

#include <QPointer>

#include <functional>
#include <vector>

namespace pellora::test {

// FakeDispatch that, while `holding`, keeps background work until the test says which piece
// finishes; completions run only while their context lives, as the real queue does.
class HeldDispatch : public FakeDispatch {
public:
    // Outside holding the base class decides when work runs. The flag is read at each call, so
    // switching it off does not release what was held before; that still waits for finish().
    void global(Task work, Task completion, QObject* context) override {
        if (!holding) {
            FakeDispatch::global(std::move(work), std::move(completion), context);
            return;
        }
        // Whether there was a context is noted now, because a QPointer is null both for no context
        // and for one destroyed since.
        held.push_back({std::move(work), std::move(completion), context, context != nullptr});
    }
    // index counts from 0 in the order of queueing. Entries are not removed, so finishing 1 before
    // 0 leaves both indices valid, and an index beyond the list throws from at().
    void finish(std::size_t index) {
        Held& item = held.at(index);
        item.work();
        // With no context given, the completion runs regardless; with one, it runs only if the
        // QPointer is still set. The work itself has run either way.
        if (item.completion && (!item.owned || item.context)) {
            item.completion();
        }
    }
    struct Held {
        Task work;
        Task completion;
        QPointer<QObject> context;
        bool owned;
    };
    bool holding = false;
    std::vector<Held> held;
};

// Notes each detach in the journal.
class JournalStandaloneService : public StandaloneService {
public:
    explicit JournalStandaloneService(std::shared_ptr<CallJournal> journal)
        : journal_(std::move(journal)) {}
    void detach(const AppGroup& group, bool launch) override {
        journal_->record(QStringLiteral("detach ") + group.name +
                         (launch ? QStringLiteral(" launch") : QString()));
    }

private:
    std::shared_ptr<CallJournal> journal_;
};

// The services of the panel's views over fakes: a workspace, a virtual clock, a store in the
// temporary home. Installed applications are desktop entries named /apps/<id>.desktop. Every
// request to the workspace and its applications, every detach and every "close panel" notice
// land in one journal, in order.
class PanelTest : public ContextTest {
protected:
    // The order matters: journal() reads through workspace, UserDefaultsCenter is built on
    // *dispatch, and setPopup needs the defaults to be in place.
    PanelTest() {
        workspace = &installFake<platform::Workspace, FakeWorkspace>();
        dispatch = &installFake<platform::Dispatch, HeldDispatch>();
        installFake<platform::FileLocations, FakeFileLocations>(home.root());
        installFake<platform::WindowControl, FakeWindowControl>();
        reader = &installFake<platform::ApplicationReader, FakeApplicationReader>();
        installFake<platform::UserDefaultsCenter, platform::UserDefaultsCenter>(
            std::make_unique<MemoryDefaultsStorage>(), *dispatch,
            QStringLiteral("com.ostrel.pellora"));
        services.install<platform::MainBundle>(std::make_unique<platform::MainBundle>(
            platform::Bundle(home.root() + QStringLiteral("/Pellora.app"),
                             {{QStringLiteral("CFBundleIdentifier"),
                               platform::PropertyList(QStringLiteral("com.ostrel.pellora"))}})));
        installFake<AppShortcutsRefresher, AppShortcutsRefresher>();
        chooser = &installFake<AppChooser, ScriptedAppChooser>();
        installFake<StandaloneService, JournalStandaloneService>(journal());
        platform::NotificationCenter::shared().addObserver(
            closePanelNotification,
            [this](const platform::Notification&) { journal()->record(QStringLiteral("close")); });
        setPopup(0, true);
    }

    template <class Interface, class Fake, class... Args>
    Fake& installFake(Args&&... args) {
        auto fake = std::make_unique<Fake>(std::forward<Args>(args)...);
        // Taken before the move; the object stays where it is when services becomes the owner, so
        // the reference holds as long as the service is installed.
        Fake& made = *fake;
        services.install<Interface>(std::move(fake));
        return made;
    }

    static QUrl entryOf(const QString& bundleID) {
        return QUrl::fromLocalFile(QStringLiteral("/apps/") + bundleID +
                                   QStringLiteral(".desktop"));
    }
    // Installs the applications, readable by the store and known to the workspace.
    void install(const QStringList& bundleIDs) {
        for (const QString& bundleID : bundleIDs) {
            workspace->install(bundleID, entryOf(bundleID));
            reader->add(entryOf(bundleID),
                        {bundleID, std::nullopt, platform::PropertyList(nameOf(bundleID))});
        }
    }
    // The part after the last dot: com.example.Notes gives Notes, and an identifier without a dot
    // is returned whole.
    static QString nameOf(const QString& bundleID) {
        return bundleID.section(QLatin1Char('.'), -1);
    }
    static QList<AppItem> itemsOf(const QStringList& bundleIDs) {
        QList<AppItem> items;
        for (const QString& bundleID : bundleIDs) {
            items.append({nameOf(bundleID), bundleID});
        }
        return items;
    }
    static QStringList idsOf(const QList<AppItem>& items) {
        QStringList ids;
        for (const AppItem& item : items) {
            ids.append(item.bundleID);
        }
        return ids;
    }
    // Stores these groups (name → identifiers) and returns them as stored.
    QList<AppGroup> storeGroups(const QList<std::pair<QString, QStringList>>& groups) {
        QList<AppGroup> made;
        for (const auto& [name, ids] : groups) {
            made.append(AppGroup::created(name, QStringLiteral("\U0001F4BC"), itemsOf(ids)));
        }
        ConfigManager::shared().setGroups(made);
        return ConfigManager::shared().groups();
    }
    // An unknown group also gives an empty list, the same answer as a group without apps.
    QStringList storedIds(const QUuid& groupID) const {
        for (const AppGroup& group : ConfigManager::shared().groups()) {
            if (group.id == groupID) {
                return idsOf(group.apps);
            }
        }
        return {};
    }
    void setPopup(std::int64_t columns, bool showsTitles) {
        platform::UserDefaults& suite = sharedDefaults();
        suite.set(keys::popupColumns, platform::PropertyList(columns));
        suite.set(keys::popupShowsTitles, platform::PropertyList(showsTitles));
        // The values were written to the suite directly; reload() makes the shared settings take
        // them up.
        PopupSettings::shared().reload();
    }
    std::shared_ptr<FakeRunningApplication> run(const QString& bundleID, pid_t pid) {
        auto app = workspace->addRunning(bundleID, pid);
        // Refreshed by hand so the monitor knows the application when run() returns.
        RunningAppsMonitor::shared().refresh();
        return app;
    }

    const std::shared_ptr<CallJournal>& journal() const { return workspace->journal(); }
    QStringList calls() const { return journal()->calls(); }

    // Not owned: these point into services, which the constructor filled.
    FakeWorkspace* workspace = nullptr;
    HeldDispatch* dispatch = nullptr;
    FakeApplicationReader* reader = nullptr;
    ScriptedAppChooser* chooser = nullptr;
};

}  // namespace pellora::test
