/*
 * Checks the model behind the panel: which group is selected, which page shows, which digits lead
 * where, and which panel sizes it posts. Tests set up the store and the popup settings, then act
 * through the model's methods, through notifications or by changing the store behind its back. The
 * selection, the store and the recorded posts tell the result. model() creates the model at its
 * first use, so a test that posts a notification or changes the store must have called it before
 * if the model is to react.
 */
#include "panel/PanelContentModel.h"

#include "PanelContentFixture.h"
#include "panel/SidebarRowModel.h"
#include "platform/Dispatch.h"
#include "support/QtPrinting.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using Page = PanelContentModel::Page;

class PanelContentModelTest : public test::PanelContentFixture {
protected:
    // Creating the model late lets a test prepare groups and settings for it to start from. After
    // model_.reset() the next call makes a new one with a fresh selection.
    PanelContentModel& model() {
        if (!model_) {
            model_ = std::make_unique<PanelContentModel>(
                store(), popup(), platform::NotificationCenter::shared(), dispatch);
        }
        return *model_;
    }
    QStringList orderedNames() {
        QStringList names;
        for (const AppGroup& group : model().orderedGroups()) {
            names.append(group.name);
        }
        return names;
    }
    // Returns a copy, so changing it does not touch the store. An unknown name fails the test but
    // still returns an empty group, and the test runs on.
    AppGroup stored(const QString& name) {
        for (const AppGroup& group : store().groups()) {
            if (group.name == name) {
                return group;
            }
        }
        ADD_FAILURE() << "no group " << name.toStdString();
        return {};
    }
    QString selectedName() {
        const auto group = model().selectedGroup();
        return group ? group->name : QStringLiteral("<most used>");
    }
    // Takes a QVariant so that a test can also post values of the wrong type or none.
    void digit(const QVariant& value) {
        post(selectGroupShortcutNotification, {{notificationKeys::digit, value}});
    }
    // Replaces the applications of the named group and leaves the others alone: a count of 2 gives
    // org.example.app0 and org.example.app1. The whole list is stored again in one step, which an
    // existing model sees as a change of groups.
    void withApps(const QString& name, int count) {
        QList<AppGroup> groups = store().groups();
        for (AppGroup& group : groups) {
            if (group.name == name) {
                group.apps.clear();
                for (int i = 0; i < count; ++i) {
                    group.apps.append({QStringLiteral("App %1").arg(i),
                                       QStringLiteral("org.example.app%1").arg(i)});
                }
            }
        }
        store().setGroups(groups);
    }

    std::unique_ptr<PanelContentModel> model_;
};

TEST_F(PanelContentModelTest, PinnedGroupsComeFirstAndDigitsFollowThePanelOrder) {
    setGroups({"A", "*B", "C"});
    // The star marks a pinned group, so B moves ahead of A although it was stored second.
    EXPECT_EQ(orderedNames(), (QStringList{"B", "A", "C"}));
    EXPECT_EQ(model().shortcutDigit(stored("B")), 1);
    EXPECT_EQ(model().shortcutDigit(stored("A")), 2);
    EXPECT_EQ(model().shortcutDigit(stored("C")), 3);
    EXPECT_TRUE(model().selection().isMostUsed());
    digit(1);
    EXPECT_EQ(selectedName(), QStringLiteral("B"));
}

TEST_F(PanelContentModelTest, DigitsResolveByBindingThenByPosition) {
    // The panel order is B, A, C. Digit 3 bound to an unknown identifier falls back to the third
    // place, C. Binding 2 to C takes the digit of A's place, so A has no hint left; binding 3 to A
    // makes its hint 3 instead of 2. Only whole numbers count as digits: the text "1", true and
    // 1.0 change nothing.
    struct Case {
        const char* name;
        QMap<std::int64_t, const char*> bindings;  // "?" stands for an identifier of no group
        QVariant digit;
        const char* selected;  // "-": nothing changes
        std::optional<int> hintOfA;
    } cases[] = {
        {"no binding", {}, 1, "B", 2},
        {"bound to C", {{2, "C"}}, 2, "C", std::nullopt},
        {"bound to no group", {{3, "?"}}, 3, "C", 2},
        {"bound to A, position of C", {{3, "A"}}, 3, "A", 3},
        {"no group at 7", {}, 7, "-", 2},
        {"zero", {}, 0, "-", 2},
        {"negative", {}, -1, "-", 2},
        {"a long long", {}, QVariant::fromValue<qlonglong>(3), "C", 2},
        {"text is no digit", {}, QStringLiteral("1"), "-", 2},
        {"a truth value is no digit", {}, true, "-", 2},
        {"a fraction is no digit", {}, 1.0, "-", 2},
        {"missing", {}, QVariant(), "-", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old model goes before the store changes, so every case starts with Most Used
        // selected and "-" can be told by that.
        model_.reset();
        setGroups({"A", "*B", "C"});
        ConfigManager::Shortcuts bindings;
        for (auto it = c.bindings.begin(); it != c.bindings.end(); ++it) {
            const QString target = QString::fromUtf8(it.value());
            // A new random identifier matches no stored group.
            bindings.insert(
                it.key(), target == QStringLiteral("?") ? QUuid::createUuid() : stored(target).id);
        }
        store().setGroupShortcuts(bindings);
        EXPECT_EQ(model().shortcutDigit(stored("A")), c.hintOfA);
        digit(c.digit);
        EXPECT_EQ(selectedName(),
                  QString::fromUtf8(c.selected[0] == '-' ? "<most used>" : c.selected));
    }
}

TEST_F(PanelContentModelTest, IdentifierNoticesSelectOnlyStoredGroups) {
    setGroups({"A", "B"});
    // Called just to create the model; the notices below would otherwise be posted with no one
    // listening.
    model();
    post(selectGroupByIDNotification, {{notificationKeys::id, QUuid::createUuid()}});
    // The right identifier as text is ignored as well: the notice must carry a QUuid.
    post(selectGroupByIDNotification, {{notificationKeys::id, stored("B").id.toString()}});
    post(selectGroupByIDNotification, {});
    EXPECT_TRUE(model().selection().isMostUsed());
    EXPECT_TRUE(posts.isEmpty());
    post(selectGroupByIDNotification, {{notificationKeys::id, stored("B").id}});
    EXPECT_EQ(selectedName(), QStringLiteral("B"));
    // The three ignored notices posted no size, so this one is the first.
    EXPECT_EQ(posts.size(), 1);
}

TEST_F(PanelContentModelTest, DesiredSizesFollowTheSelectedGroupsOptions) {
    // A column adds 92 to the width: 500.5 for three, 592.5 for four. One column would come to
    // 316.5 and is raised to 380. Five titled tiles in four columns need a second row, which makes
    // 302.5, just over the least height of 300. Without a fixed number of columns the size is 600
    // by 340. An override of -2 gives that too and does not fall back to the global 4.
    struct Case {
        const char* name;
        int apps;
        std::int64_t globalColumns;
        std::optional<std::int64_t> groupColumns;
        std::optional<bool> titles;
        bool mostUsed;
        QSizeF size;
    } cases[] = {
        {"5 apps, 4 columns, titles", 5, 4, std::nullopt, true, false, {592.5, 302.5}},
        {"empty, 3 columns, no titles", 0, 0, 3, false, false, {500.5, 300}},
        {"automatic columns", 5, 0, std::nullopt, std::nullopt, false, {600, 340}},
        {"Most Used selected", 5, 4, std::nullopt, std::nullopt, true, {600, 340}},
        {"a negative override", 5, 4, -2, std::nullopt, false, {600, 340}},
        {"1 column: the width floor", 0, 1, std::nullopt, false, false, {380, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model_.reset();
        setPopup(c.globalColumns);
        setGroups({"G"});
        withApps(QStringLiteral("G"), c.apps);
        QList<AppGroup> groups = store().groups();
        groups[0].popupColumns = c.groupColumns;
        groups[0].popupShowsTitles = c.titles;
        store().setGroups(groups);
        // Drops what the setup may have posted, so the last entry belongs to the selection made
        // next.
        posts.clear();
        if (c.mostUsed) {
            // A new model starts on Most Used, so the group is selected first to make going back a
            // real change that posts.
            model().selectGroup(stored("G").id);
            model().selectMostUsed();
        } else {
            model().selectGroup(stored("G").id);
        }
        EXPECT_EQ(model().desiredPanelSize(), c.size);
        ASSERT_FALSE(posts.isEmpty());
        EXPECT_EQ(posts.last(), c.size);
    }
}

TEST_F(PanelContentModelTest, PostsAtDisplayOnSelectionAndGroupChangesButNotForTheSidebar) {
    setPopup(4);
    setGroups({"A", "B"});
    model().displayed();
    EXPECT_EQ(posts, (QList<QSizeF>{{600, 340}}));
    model().selectGroup(stored("A").id);
    model().selectGroup(stored("A").id);  // no change, no post
    // One post from displayed() and one from the first selection of A.
    EXPECT_EQ(posts.size(), 2);
    QSignalSpy expanded(&model(), &PanelContentModel::sidebarExpandedChanged);
    // Folding the sidebar tells its listeners but asks for no new panel size.
    model().setSidebarExpanded(false);
    EXPECT_EQ(expanded.size(), 1);
    EXPECT_EQ(posts.size(), 2);
    // The selected group changes in the store, and its new size is posted without another call to
    // the model.
    withApps(QStringLiteral("A"), 5);
    EXPECT_EQ(posts.last(), QSizeF(592.5, 302.5));
}

TEST_F(PanelContentModelTest, PopupSettingsPostOneTurnLaterWithTheNewValues) {
    setPopup(4);
    setGroups({"A"});
    model().selectGroup(stored("A").id);
    posts.clear();
    setPopup(3, false);
    // Nothing may be posted before the main queue runs. Three settings were written, yet a single
    // post follows, with the size for 3 columns.
    EXPECT_TRUE(posts.isEmpty());
    dispatch.runMainQueue();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.last(), QSizeF(500.5, 300));
}

TEST_F(PanelContentModelTest, RepairsOfTheSelection) {
    // The store's order decides, not the panel's: after deleting A, C (first stored) is
    // chosen although B is pinned and listed first.
    setGroups({"A", "C", "*B"});
    model().selectGroup(stored("A").id);
    posts.clear();
    SidebarRowModel::deleteGroup(store(), stored("A").id);
    EXPECT_EQ(selectedName(), QStringLiteral("C"));
    // The deletion and the choice of a new group end in one post, not one for each.
    EXPECT_EQ(posts.size(), 1);
    EXPECT_EQ(model().page(), Page::grid);

    store().setGroups({});
    EXPECT_TRUE(model().selection().isMostUsed());
    EXPECT_EQ(model().page(), Page::mostUsed);
    // The selection still says Most Used, since there is no group to move to, but with that page
    // switched off the placeholder takes its place.
    setShowsMostUsed(false);
    EXPECT_EQ(model().page(), Page::placeholder);
    EXPECT_FALSE(model().shownGroup());
}

TEST_F(PanelContentModelTest, MostUsedSwitchedOffMovesTheSelectionToAGroup) {
    setPopup(4, true, false);
    setGroups({"A", "*B"});
    model().displayed();
    // Here the panel's order decides: B is pinned and listed first, though A was stored before it.
    EXPECT_EQ(selectedName(), QStringLiteral("B"));

    model_.reset();
    setPopup(4, true, true);
    model().displayed();
    EXPECT_TRUE(model().selection().isMostUsed());
    setShowsMostUsed(false);
    // The selection moves at once; the main queue has not been run.
    EXPECT_EQ(selectedName(), QStringLiteral("B"));
}

TEST_F(PanelContentModelTest, AGroupComingBackWithMostUsedOffIsSelectedAndSized) {
    // All groups deleted with the page off leaves Most Used; a group added from elsewhere
    // must then be the selection, not a grid shown beside no selected row.
    setPopup(4, true, false);
    setGroups({"A"});
    model().displayed();
    // Without a group the selection falls back to Most Used even though its page is off.
    store().setGroups({});
    EXPECT_TRUE(model().selection().isMostUsed());
    // Cleared so that the size checked below can only come from adding the group.
    posts.clear();
    AppGroup added = AppGroup::created(QStringLiteral("Mail"), QStringLiteral("📧"));
    added.apps = {{QStringLiteral("Mail"), QStringLiteral("org.example.mail")}};
    store().addGroup(added);
    EXPECT_EQ(model().selection(), SidebarSelection::group(added.id));
    EXPECT_EQ(model().page(), Page::grid);
    ASSERT_FALSE(posts.isEmpty());
    // 2 tiles in 4 columns: 392 × 135, plus the sidebar and the toolbar.
    EXPECT_EQ(posts.last(), QSizeF(592.5, 300));
    // Tiles may now be dropped on rows again.
    EXPECT_TRUE(
        model().handleDrop({QStringLiteral("x-pellora-reorder:org.example.mail")}, added.id));
}

TEST_F(PanelContentModelTest, CreatingAGroupStoresSelectsAndBindsTheLowestFreeDigit) {
    setGroups({"A", "B"});
    // Leaves a gap at 2 between the bound digits.
    store().setGroupShortcuts({{1, stored("A").id}, {3, stored("B").id}});
    const AppGroup made = AppGroup::created(QStringLiteral("New"), QStringLiteral("📁"));
    model().createGroup(made);
    EXPECT_EQ(storedNames(), (QStringList{"A", "B", "New"}));
    EXPECT_EQ(model().selection(), SidebarSelection::group(made.id));
    EXPECT_EQ(store().groupShortcuts().value(2), made.id);
    // By position the new group would be third; its binding decides the hint.
    EXPECT_EQ(model().shortcutDigit(made), 2);
}

TEST_F(PanelContentModelTest, DropsOnRowsTakeOnlyReorderPayloadsOfTheShownGroup) {
    // The first payload in the list counts, even behind a file. A drop on the row of the shown
    // group is taken but moves nothing. The scheme is compared in lower case only, and a payload
    // without an identifier is refused.
    struct Case {
        const char* name;
        QStringList urls;
        bool selectSource;  // else Most Used is selected
        bool ontoSource;
        bool taken;
        QStringList source;
        QStringList target;
    } cases[] = {
        {"a payload onto another row",
         {"file:///tmp/x", "x-pellora-reorder:org.example.b"},
         true,
         false,
         true,
         {"org.example.a"},
         {"org.example.t", "org.example.b"}},
        {"onto its own row",
         {"x-pellora-reorder:org.example.b"},
         true,
         true,
         true,
         {"org.example.a", "org.example.b"},
         {"org.example.t"}},
        {"a file",
         {"file:///home/user/report.txt"},
         true,
         false,
         false,
         {"org.example.a", "org.example.b"},
         {"org.example.t"}},
        {"while Most Used is selected",
         {"x-pellora-reorder:org.example.b"},
         false,
         false,
         false,
         {"org.example.a", "org.example.b"},
         {"org.example.t"}},
        {"the scheme in capitals",
         {"X-PELLORA-REORDER:org.example.b"},
         true,
         false,
         false,
         {"org.example.a", "org.example.b"},
         {"org.example.t"}},
        {"an empty identifier",
         {"x-pellora-reorder:"},
         true,
         false,
         false,
         {"org.example.a", "org.example.b"},
         {"org.example.t"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model_.reset();
        setGroups({"S", "T"});
        QList<AppGroup> groups = store().groups();
        groups[0].apps = {{"a", "org.example.a"}, {"b", "org.example.b"}};
        groups[1].apps = {{"t", "org.example.t"}};
        store().setGroups(groups);
        // The identifiers come from the local copy, which keeps them through setGroups().
        const QUuid s = groups[0].id;
        const QUuid t = groups[1].id;
        // When skipped, the new model stays on Most Used, which has no group for a tile to leave.
        if (c.selectSource) {
            model().selectGroup(s);
        }
        EXPECT_EQ(model().handleDrop(c.urls, c.ontoSource ? s : t), c.taken);
        // Reads the groups from the store again, so it sees the result of the drop and not the
        // local copy.
        auto ids = [this](const QString& name) {
            QStringList found;
            for (const AppItem& item : stored(name).apps) {
                found.append(item.bundleID);
            }
            return found;
        };
        EXPECT_EQ(ids(QStringLiteral("S")), c.source);
        EXPECT_EQ(ids(QStringLiteral("T")), c.target);
    }
}

TEST_F(PanelContentModelTest, ALeavingRowKeepsTheNewTargetsHighlight) {
    setGroups({"A", "B"});
    const QUuid a = stored("A").id;
    const QUuid b = stored("B").id;
    // The new row reports its entry before the old one reports the leave. A leave clears the
    // highlight only if its row still holds it, so the late one from A must not take it from B.
    model().setDropTarget(true, a);
    model().setDropTarget(true, b);
    model().setDropTarget(false, a);
    EXPECT_EQ(model().dropTargetGroupID(), b);
    model().setDropTarget(false, b);
    EXPECT_FALSE(model().dropTargetGroupID());
}

}  // namespace
}  // namespace pellora
