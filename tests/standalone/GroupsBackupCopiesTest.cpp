#include "fakes/FakeFileDialogs.h"
#include "platform/linux/DesktopEntryRegistry.h"
#include "shell/GroupsBackup.h"
#include "standalone/StandaloneFixture.h"
#include "standalone/StandaloneGroupService.h"

#include <QCryptographicHash>

#include <filesystem>
#include <string>
#include <vector>

namespace pellora {
namespace {

using State = std::vector<std::string>;

// What is at a path, one line for it and each thing under it, links not followed: a link's
// target, a file's size, digest and mode; nothing when nothing is there.
State stateOf(const QString& path) {
    State state;
    const QFileInfo info(path);
    if (info.isSymLink()) {
        state.push_back("link to " + info.symLinkTarget().toStdString());
    } else if (info.isDir()) {
        state.push_back("folder");
        for (const auto& [relative, content] : test::snapshot(path)) {
            state.push_back(relative.toStdString() + " " +
                            QCryptographicHash::hash(content, QCryptographicHash::Sha256)
                                .toHex()
                                .left(16)
                                .toStdString());
        }
    } else if (info.exists()) {
        state.push_back(QCryptographicHash::hash(test::readBytes(path), QCryptographicHash::Sha256)
                            .toHex()
                            .toStdString());
    }
    return state;
}

// The backup's export and import through real files, with copies built by the real builder and
// desktop entries written as real files, in the temporary home. The program's bundle is the
// small one: nothing built here is started.
class GroupsBackupCopiesTest : public test::StandaloneTest {
protected:
    enum class After { removed, unchanged };

    struct Place {
        const char* what;
        QString path;
        After after;
    };

    GroupsBackupCopiesTest() {
        useSmallProgramBundle();
        services.install<platform::ApplicationRegistry>(
            std::make_unique<platform::DesktopEntryRegistry>(
                services.get<platform::FileLocations>()));
        dialogs = &installFake<FileDialogs, test::FakeFileDialogs>();
        // As the program installs it: the views' service answered by the builder.
        services.install<StandaloneService>(std::make_unique<StandaloneGroupService>());
        manager();
        store().setGroups({});
    }

    static ConfigManager& store() { return ConfigManager::shared(); }

    QString bundleFor(const QString& fileName) const {
        return home.path(QStringLiteral("Applications/Pellora Groups/")) + fileName +
               QStringLiteral(".app");
    }
    QString entryFor(const AppGroup& group) const {
        return home.dataHome() + QStringLiteral("/applications/") +
               StandaloneGroupManager::agentBundleIdentifier(group) + QStringLiteral(".desktop");
    }

    // A stored group with its copy built and installed.
    AppGroup built(const QString& name) {
        const AppGroup group = storedGroup(name);
        manager().detach(group, false);
        EXPECT_TRUE(QFileInfo(manager().agentBundlePath(group)).isDir())
            << test::StandaloneLog::lines().join('\n').toStdString();
        EXPECT_TRUE(QFileInfo::exists(entryFor(group)));
        return *stored(group);
    }

    // A stored group flagged standalone, with nothing built for it.
    AppGroup flagged(const QString& name) {
        const AppGroup group = storedGroup(name);
        manager().setStandalone(group, true);
        return *stored(group);
    }

    void exportTo(const QString& path) {
        dialogs->answer(path);
        const auto exported = GroupsBackup::exportWithSavePanel();
        ASSERT_TRUE(exported);
        ASSERT_FALSE(exported->second) << exported->first.toStdString();
    }

    // Imports the file, answering the alert with its first (Replace All) or second (Merge)
    // button, then lets the scheduled rebuild of stale copies run.
    GroupsBackup::ImportOutcome importFrom(const QString& path, int button) {
        dialogs->answer(path);
        alerts->answer(button);
        const std::optional<GroupsBackup::ImportOutcome> outcome =
            GroupsBackup::importWithOpenPanel();
        EXPECT_TRUE(outcome);
        dispatch->runUntilIdle();
        return outcome.value_or(GroupsBackup::ImportOutcome{});
    }

    static std::vector<State> statesOf(const std::vector<Place>& places) {
        std::vector<State> states;
        for (const Place& place : places) {
            states.push_back(stateOf(place.path));
            EXPECT_FALSE(states.back().empty()) << place.what;
        }
        return states;
    }

    static void expectPlaces(const std::vector<Place>& places, const std::vector<State>& before) {
        for (std::size_t i = 0; i < places.size(); ++i) {
            SCOPED_TRACE(places[i].what);
            EXPECT_EQ(stateOf(places[i].path),
                      places[i].after == After::removed ? State() : before[i]);
        }
    }

    test::FakeFileDialogs* dialogs = nullptr;
    const QString backup = home.path(QStringLiteral("Documents/backup.json"));
};

// Export, then add groups the backup does not hold, each with something different at the place
// its copy would have. Replace All brings the exported setup back and removes only what is the
// dropped groups' own; nothing a link leads to is touched.
TEST_F(GroupsBackupCopiesTest, ReplaceRemovesOnlyTheDroppedGroupsOwnCopies) {
    QDir().mkpath(QFileInfo(backup).absolutePath());
    const AppGroup kept = built(QStringLiteral("Kept"));
    // "A&B" and "A/B" share the file name "A_B".
    const AppGroup ampersand = built(QStringLiteral("A&B"));
    store().setGroupShortcuts({{1, kept.id}, {2, ampersand.id}});
    store().saveShortcuts();
    exportTo(backup);
    const QList<AppGroup> exported = store().groups();

    const AppGroup dropped = built(QStringLiteral("Dropped"));
    flagged(QStringLiteral("A/B"));
    // A folder that names another group's agent.
    flagged(QStringLiteral("Foreign"));
    std::filesystem::copy(
        QFile::encodeName(bundleFor(QStringLiteral("Kept"))).toStdString(),
        QFile::encodeName(bundleFor(QStringLiteral("Foreign"))).toStdString(),
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    // The group's own copy moved elsewhere, a link left at its place.
    const AppGroup linked = built(QStringLiteral("Linked"));
    const QString moved = home.path(QStringLiteral("Documents/Linked.app"));
    ASSERT_TRUE(QFile::rename(bundleFor(QStringLiteral("Linked")), moved));
    ASSERT_TRUE(QFile::link(moved, bundleFor(QStringLiteral("Linked"))));
    // A name that reads as a path: its copy moved to where joining the name would lead.
    built(QStringLiteral("../Victim"));
    const QString outside = home.path(QStringLiteral("Applications/Victim.app"));
    ASSERT_TRUE(QFile::rename(bundleFor(QStringLiteral("___Victim")), outside));
    // Nothing at its place at all.
    flagged(QStringLiteral("Missing"));
    store().setGroupShortcuts({{1, kept.id}, {3, dropped.id}});
    store().saveShortcuts();

    const auto runningDropped =
        workspace->addRunning(StandaloneGroupManager::agentBundleIdentifier(dropped), 4101);
    const auto runningKept =
        workspace->addRunning(StandaloneGroupManager::agentBundleIdentifier(ampersand), 4102);

    const std::vector<Place> places = {
        {"the dropped group's copy", bundleFor(QStringLiteral("Dropped")), After::removed},
        {"the dropped group's desktop entry", entryFor(dropped), After::removed},
        {"a kept group's copy", bundleFor(QStringLiteral("Kept")), After::unchanged},
        {"a kept group's desktop entry", entryFor(kept), After::unchanged},
        {"a kept group's copy at the file name of a dropped one", bundleFor(QStringLiteral("A_B")),
         After::unchanged},
        {"its desktop entry", entryFor(ampersand), After::unchanged},
        {"a folder naming another agent at a dropped group's place",
         bundleFor(QStringLiteral("Foreign")), After::unchanged},
        {"a link at a dropped group's place", bundleFor(QStringLiteral("Linked")),
         After::unchanged},
        {"the group's own copy the link leads to", moved, After::unchanged},
        {"the group's own copy outside the groups' folder", outside, After::unchanged},
    };
    const auto before = statesOf(places);

    const GroupsBackup::ImportOutcome outcome = importFrom(backup, 0);
    EXPECT_FALSE(outcome.failed) << outcome.message.toStdString();
    EXPECT_EQ(outcome.count, 2);
    EXPECT_TRUE(outcome.replaced);
    expectPlaces(places, before);
    EXPECT_FALSE(QFileInfo::exists(bundleFor(QStringLiteral("Missing"))));
    EXPECT_EQ(QDir(home.path(QStringLiteral("Applications/Pellora Groups")))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                  .join(QLatin1Char(' '))
                  .toStdString(),
              "A_B.app Foreign.app Kept.app Linked.app");

    EXPECT_EQ(store().groups(), exported);
    EXPECT_EQ(store().groupShortcuts(),
              (ConfigManager::Shortcuts{{1, kept.id}, {2, ampersand.id}}));
    EXPECT_TRUE(runningDropped->terminated);
    EXPECT_FALSE(runningKept->terminated);
    // The question and nothing else: no build failed.
    EXPECT_EQ(alerts->shown().size(), 1u);
}

// Merge leaves every copy and entry as it was, copies of groups it does not hold included, and
// adds only the groups that are new; a new standalone group gets its copy from the rebuild the
// import schedules.
TEST_F(GroupsBackupCopiesTest, MergeRemovesNothingAndAddsOnlyNewGroups) {
    QDir().mkpath(QFileInfo(backup).absolutePath());
    const AppGroup kept = built(QStringLiteral("Kept"));
    const AppGroup fresh = built(QStringLiteral("Fresh"));
    store().setGroupShortcuts({{1, kept.id}, {2, fresh.id}});
    store().saveShortcuts();
    exportTo(backup);
    // "Fresh" leaves the store; its copy goes with it, as the editor's delete would do.
    manager().removeAgentBundle(fresh);
    store().setGroups({*stored(kept)});
    const AppGroup other = built(QStringLiteral("Other"));
    store().setGroupShortcuts({{1, other.id}});
    store().saveShortcuts();

    const std::vector<Place> places = {
        {"a copy of a group the backup also holds", bundleFor(QStringLiteral("Kept")),
         After::unchanged},
        {"its desktop entry", entryFor(kept), After::unchanged},
        {"a copy of a group the backup does not hold", bundleFor(QStringLiteral("Other")),
         After::unchanged},
        {"its desktop entry", entryFor(other), After::unchanged},
    };
    const auto before = statesOf(places);
    ASSERT_FALSE(QFileInfo::exists(bundleFor(QStringLiteral("Fresh"))));

    const GroupsBackup::ImportOutcome outcome = importFrom(backup, 1);
    EXPECT_FALSE(outcome.failed) << outcome.message.toStdString();
    EXPECT_EQ(outcome.count, 1);
    EXPECT_FALSE(outcome.replaced);
    expectPlaces(places, before);
    QStringList names;
    for (const AppGroup& group : store().groups()) {
        names.append(group.name);
    }
    EXPECT_EQ(names.join(QLatin1Char(' ')).toStdString(), "Kept Other Fresh");
    // Digit 1 is taken; the new group gets the free digit the backup gives it.
    EXPECT_EQ(store().groupShortcuts(), (ConfigManager::Shortcuts{{1, other.id}, {2, fresh.id}}));
    EXPECT_TRUE(manager().ownsBundle(fresh, bundleFor(QStringLiteral("Fresh"))));
    EXPECT_TRUE(QFileInfo::exists(entryFor(fresh)));

    // Everything is there now: a second merge changes nothing at all.
    const auto all = statesOf(
        {{"the groups' folder", home.path(QStringLiteral("Applications")), After::unchanged},
         {"the desktop entries", home.dataHome() + QStringLiteral("/applications"),
          After::unchanged}});
    const QList<AppGroup> groups = store().groups();
    const GroupsBackup::ImportOutcome again = importFrom(backup, 1);
    EXPECT_FALSE(again.failed);
    EXPECT_EQ(again.count, 0);
    EXPECT_EQ(store().groups(), groups);
    expectPlaces(
        {{"the groups' folder", home.path(QStringLiteral("Applications")), After::unchanged},
         {"the desktop entries", home.dataHome() + QStringLiteral("/applications"),
          After::unchanged}},
        all);
    EXPECT_EQ(alerts->shown().size(), 2u);
}

}  // namespace
}  // namespace pellora
