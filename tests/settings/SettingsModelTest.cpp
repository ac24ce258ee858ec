/*
 * Checks the model behind the settings window: which sidebar item is chosen, what detail follows
 * from it, and how groups are added, deleted, moved and pinned. The choice is held by group id and
 * looked up in ConfigManager when the detail is asked for, so it can outlive its group and then
 * yields no detail. Edits go to the store, and counting its groupsChanged signal shows that each
 * takes effect once or, for an unknown id, not at all. Choosing a newly added group is deferred to
 * the main queue, so those tests run the queue by hand.
 */
#include "settings/SettingsModel.h"

#include "settings/EditorFixture.h"
#include "settings/GroupSuggestionService.h"
#include "support/QtPrinting.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using Kind = SettingsSidebarItem::Kind;

class SettingsModelTest : public test::EditorTest {
protected:
    SettingsModelTest() {
        // The groups hold one, zero and two applications, which gives the subtitles something to
        // count.
        store().setGroups(
            {test::group("A", {"a"}), test::group("B"), test::group("C", {"c", "d"})});
        // The ids are kept in store order, so ids[0] is "A" and ids[2] is "C". They stay usable
        // after a test deletes or replaces the groups.
        for (const AppGroup& g : store().groups()) {
            ids.append(g.id);
        }
    }

    QStringList names() const {
        QStringList list;
        for (const AppGroup& g : store().groups()) {
            list.append(g.name);
        }
        return list;
    }

    // Constructed before the fixture's constructor body fills the store, so it must see groups
    // that are set later.
    SettingsModel model;
    QList<QUuid> ids;
};

TEST(SettingsSidebarItemTest, EqualWhenTheSameCaseAndForAGroupTheSameId) {
    const QUuid one = QUuid::createUuid();
    EXPECT_EQ(SettingsSidebarItem::group(one), SettingsSidebarItem::group(one));
    EXPECT_NE(SettingsSidebarItem::group(one), SettingsSidebarItem::group(QUuid::createUuid()));
    EXPECT_EQ(SettingsSidebarItem::pane(Kind::theme), SettingsSidebarItem::pane(Kind::theme));
    EXPECT_NE(SettingsSidebarItem::pane(Kind::theme), SettingsSidebarItem::pane(Kind::backup));
    // A null id does not turn a group item into a pane; the kind is compared too.
    EXPECT_NE(SettingsSidebarItem::group(QUuid()), SettingsSidebarItem::pane(Kind::theme));
}

TEST_F(SettingsModelTest, TheLinksInSidebarOrderWithTheirSymbols) {
    QStringList titles;
    QStringList symbols;
    for (const SettingsModel::Link& link : SettingsModel::links()) {
        titles.append(link.title);
        symbols.append(link.symbol);
    }
    EXPECT_EQ(titles,
              QStringList({"Theme", "Popup", "Keyboard Shortcuts", "Siri", "Updates", "Backup"}));
    EXPECT_EQ(symbols, QStringList({"paintbrush", "macwindow", "keyboard", "mic",
                                    "arrow.down.circle", "externaldrive"}));
}

// The list's delete repairs a choice it removed; any other choice stays.
TEST_F(SettingsModelTest, DeletingRepairsTheSelection) {
    struct Case {
        const char* name;
        std::optional<int> chosen;  // a group's index, or a link when absent
        QList<qsizetype> deleted;
        std::optional<int> expected;  // index in the original list, -1 for none
        QStringList left;
    };
    // In these cases the choice falls to the group before the removed one, or to the first one
    // left when none precedes it. With "B" chosen, deleting {1} selects "A" at 0, while deleting
    // {0, 1} leaves only "C", which was at 2.
    const QList<Case> cases{
        {"selected deleted", 1, {1}, 0, {"A", "C"}},
        {"first selected deleted", 0, {0}, 1, {"B", "C"}},
        {"another deleted", 2, {0}, 2, {"B", "C"}},
        {"several with the selected", 1, {0, 1}, 2, {"C"}},
        {"all", 0, {0, 1, 2}, -1, {}},
        {"a link chosen", std::nullopt, {0}, std::nullopt, {"B", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store().setGroups({test::group("A"), test::group("B"), test::group("C")});
        // The groups are replaced for each case, so the fixture's ids no longer apply. These are
        // collected before the deletion because `expected` counts in the original list.
        QList<QUuid> now;
        for (const AppGroup& g : store().groups()) {
            now.append(g.id);
        }
        model.setSidebarItem(c.chosen ? SettingsSidebarItem::group(now[*c.chosen])
                                      : SettingsSidebarItem::pane(Kind::popup));
        // Created after the groups are set, so that the setup is not counted.
        QSignalSpy chain(&store(), &ConfigManager::groupsChanged);

        model.deleteGroups(c.deleted);

        // One signal however many groups go, so observers never see a half-finished deletion.
        EXPECT_EQ(chain.count(), 1);
        EXPECT_EQ(names(), c.left);
        // An absent `expected` means that the link must stay chosen, and a negative one that
        // nothing is chosen.
        if (!c.expected) {
            EXPECT_EQ(model.sidebarItem(), SettingsSidebarItem::pane(Kind::popup));
        } else if (*c.expected < 0) {
            EXPECT_FALSE(model.sidebarItem().has_value());
        } else {
            EXPECT_EQ(model.sidebarItem(), SettingsSidebarItem::group(now[*c.expected]));
        }
    }
}

// The row's own delete leaves the choice on the removed group: nothing is shown, never another
// group in its place.
TEST_F(SettingsModelTest, TheMenuDeleteOfTheChosenGroupLeavesAnEmptyDetail) {
    model.setSidebarItem(SettingsSidebarItem::group(ids[0]));
    // The detail must be present at first, or its absence after the deletion would prove nothing.
    ASSERT_EQ(model.detail(), SettingsSidebarItem::group(ids[0]));
    EXPECT_EQ(model.detailTitle(), QStringLiteral("A"));
    // One application takes the singular; the tests below cover "0 apps" and "2 apps".
    EXPECT_EQ(model.detailSubtitle(), QStringLiteral("1 app"));

    model.deleteGroup(ids[0]);

    EXPECT_EQ(names(), QStringList({"B", "C"}));
    EXPECT_EQ(model.sidebarItem(), SettingsSidebarItem::group(ids[0]));
    // The chosen id is still set, but it has no position in the store any more. The detail, title
    // and subtitle all fall back to the empty state because of that.
    EXPECT_FALSE(model.selectedGroupOffset().has_value());
    EXPECT_FALSE(model.detail().has_value());
    EXPECT_EQ(model.detailTitle(), QStringLiteral("Groups"));
    EXPECT_EQ(model.detailSubtitle(), QString());

    QSignalSpy chain(&store(), &ConfigManager::groupsChanged);
    // Deleting the same id again finds no group and must not announce a change.
    model.deleteGroup(ids[0]);
    EXPECT_EQ(chain.count(), 0);
}

TEST_F(SettingsModelTest, MovesAsTheListMovesRows) {
    struct Case {
        QList<qsizetype> from;
        qsizetype to;
        QStringList result;
    };
    // `to` is a gap in the list as it was before the move. Moving {0} to 2 puts "A" in front of
    // "C", giving B, A, C, so the target is not the final index. Moving {0, 2} to 1 gathers both
    // in front of "B" in their old order, and 3 is the gap after the last row.
    const QList<Case> cases{
        {{0}, 2, {"B", "A", "C"}},
        {{2}, 0, {"C", "A", "B"}},
        {{0, 2}, 1, {"A", "C", "B"}},
        {{1}, 3, {"A", "C", "B"}},
    };
    // Chosen once, outside the loop. Replacing the groups and moving them must both leave this id
    // alone, as the last line checks.
    model.setSidebarItem(SettingsSidebarItem::group(ids[1]));
    for (const Case& c : cases) {
        store().setGroups({test::group("A"), test::group("B"), test::group("C")});
        // A new spy for each case starts its count at zero, after the groups were reset.
        QSignalSpy chain(&store(), &ConfigManager::groupsChanged);
        model.moveGroups(c.from, c.to);
        EXPECT_EQ(names(), c.result) << c.from.size() << " → " << c.to;
        EXPECT_EQ(chain.count(), 1);
    }
    EXPECT_EQ(model.sidebarItem(), SettingsSidebarItem::group(ids[1]));
}

// The added group is chosen one turn after the sheet closed, never while it is open.
TEST_F(SettingsModelTest, AnAddedGroupIsLastWithoutADigitAndChosenOneTurnLater) {
    const ConfigManager::Shortcuts shortcuts = store().groupShortcuts();
    model.setSidebarItem(SettingsSidebarItem::pane(Kind::theme));
    const AppGroup added = AppGroup::created(QStringLiteral("New"), QStringLiteral("📁"));

    model.setShowAddGroup(true);
    // While the sheet is open the group goes into the store at once, but its id is only remembered
    // as pending.
    model.addGroup(added);
    EXPECT_EQ(names(), QStringList({"A", "B", "C", "New"}));
    EXPECT_EQ(store().groupShortcuts(), shortcuts);
    EXPECT_EQ(model.pendingNewGroupID(), added.id);
    // Running the queue here proves that adding did not itself schedule the choice.
    dispatch->runMainQueue();
    EXPECT_EQ(model.sidebarItem(), SettingsSidebarItem::pane(Kind::theme));

    // Clears the pending id and closes the sheet immediately. The choice is only queued, so the
    // old pane is still chosen until the queue runs.
    model.selectPendingGroup();
    EXPECT_FALSE(model.pendingNewGroupID().has_value());
    EXPECT_FALSE(model.showAddGroup());
    EXPECT_EQ(model.sidebarItem(), SettingsSidebarItem::pane(Kind::theme));
    dispatch->runMainQueue();
    EXPECT_EQ(model.sidebarItem(), SettingsSidebarItem::group(added.id));
    EXPECT_EQ(model.detailTitle(), QStringLiteral("New"));
    EXPECT_EQ(model.detailSubtitle(), QStringLiteral("0 apps"));
}

TEST_F(SettingsModelTest, ACancelledSheetChangesNothing) {
    model.setSidebarItem(SettingsSidebarItem::pane(Kind::siri));
    QSignalSpy chain(&store(), &ConfigManager::groupsChanged);
    model.setShowAddGroup(true);
    // Nothing is pending, because no group was added. The call and the queue run after it must
    // then leave the earlier choice in place.
    model.selectPendingGroup();
    dispatch->runMainQueue();
    EXPECT_EQ(chain.count(), 0);
    EXPECT_EQ(names(), QStringList({"A", "B", "C"}));
    EXPECT_EQ(model.sidebarItem(), SettingsSidebarItem::pane(Kind::siri));
}

TEST_F(SettingsModelTest, PinThenUnpinSavesTwiceAndEndsAsItStarted) {
    QSignalSpy chain(&store(), &ConfigManager::groupsChanged);
    model.togglePin(ids[2]);
    EXPECT_TRUE(store().groups()[2].isPinned);
    model.togglePin(ids[2]);
    EXPECT_FALSE(store().groups()[2].isPinned);
    // Each toggle is a change of its own, even though the second restores the first state.
    EXPECT_EQ(chain.count(), 2);

    // An id that no group has is ignored, and the count stays at 2.
    model.togglePin(QUuid::createUuid());
    EXPECT_EQ(chain.count(), 2);
}

TEST_F(SettingsModelTest, TheDetailForEachChoice) {
    // A new model has no choice, and the title falls back to "Groups".
    EXPECT_FALSE(model.detail().has_value());
    EXPECT_EQ(model.detailTitle(), QStringLiteral("Groups"));
    for (const SettingsModel::Link& link : SettingsModel::links()) {
        model.setSidebarItem(SettingsSidebarItem::pane(link.kind));
        EXPECT_EQ(model.detail(), SettingsSidebarItem::pane(link.kind));
        EXPECT_EQ(model.detailTitle(), link.title);
        // Panes have no subtitle; only a group shows its number of applications.
        EXPECT_EQ(model.detailSubtitle(), QString());
    }
    model.setSidebarItem(SettingsSidebarItem::group(ids[2]));
    EXPECT_EQ(model.selectedGroupOffset(), 2);
    EXPECT_EQ(model.detailTitle(), QStringLiteral("C"));
    EXPECT_EQ(model.detailSubtitle(), QStringLiteral("2 apps"));
    // An id unknown to the store can be chosen, but it yields no detail.
    model.setSidebarItem(SettingsSidebarItem::group(QUuid::createUuid()));
    EXPECT_FALSE(model.detail().has_value());
}

TEST_F(SettingsModelTest, SuggestionSectionsOnlyWhileTheServiceHoldsSomething) {
    // Both start out hidden. The model is not told about the service's new state below, so it has
    // to ask the shared service itself.
    EXPECT_FALSE(model.showsSuggestions());
    EXPECT_FALSE(model.showsError());
    // Suggestions and the error are set separately and can show together; neither hides the other.
    GroupSuggestionService::shared().setSuggestions(
        {{QUuid::createUuid(), QStringLiteral("Play"), QStringLiteral("🎮"), {}}});
    GroupSuggestionService::shared().setErrorMessage(QStringLiteral("Offline"));
    EXPECT_TRUE(model.showsSuggestions());
    EXPECT_TRUE(model.showsError());
}

}  // namespace
}  // namespace pellora
