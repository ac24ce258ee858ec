/*
 * Checks the rules behind a sidebar row without showing a row: the texts for a digit, the menu's
 * entries, the wording of the delete alert, and what pinning and deleting do to the store. The
 * first tests compare plain values; the later ones run on the fixture's store with scripted alert
 * answers. There a signal spy shows that a request for a group that is gone leaves the store
 * silent as well as unchanged.
 */
#include "panel/SidebarRowModel.h"

#include "SidebarFixture.h"
#include "support/QtPrinting.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using Model = SidebarRowModel;
using Entry = SidebarMenuEntry;

TEST(SidebarRowModelTest, HintAndHelpTextFollowTheDigit) {
    struct Case {
        const char* name;
        std::optional<int> digit;
        const char* hint;
        const char* help;
    } cases[] = {
        {"Work", 3, "Ctrl+3", "Ctrl+3"},
        {"Work", std::nullopt, "", "Work"},
        {"Work", 9, "Ctrl+9", "Ctrl+9"},
        // Only 1 to 9 select a group: anything else is no digit.
        {"Work", 0, "", "Work"},
        {"Work", 10, "", "Work"},
        {"<b>Mail</b> & co", std::nullopt, "", "<b>Mail</b> & co"},
    };
    // Digit 3 gives "Ctrl+3" as both hint and help. Digit 10 is treated like no digit: the hint is
    // empty and the help falls back to the name, "Work", with markup in a name passed through
    // untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AppGroup group = AppGroup::created(QString::fromUtf8(c.name), QStringLiteral("📁"));
        EXPECT_EQ(Model::hintText(c.digit), QString::fromUtf8(c.hint));
        EXPECT_EQ(Model::helpText(group, c.digit), QString::fromUtf8(c.help));
    }
    EXPECT_EQ(Model::settingsHint(), QStringLiteral("Ctrl+,"));
    EXPECT_EQ(Model::settingsHelp(), QStringLiteral("Open Settings (Ctrl+,)"));
}

TEST(SidebarRowModelTest, TheMenuOffersTheOppositeOfThePinnedStateThenDelete) {
    // The boolean is the destructive flag: false for the divider and for pinning, true for Delete
    // Group.
    const Entry divider{Entry::Kind::divider, {}, {}, false, Entry::Action::none};
    const Entry remove{Entry::Kind::action, QStringLiteral("Delete Group"), QStringLiteral("trash"),
                       true, Entry::Action::confirmDelete};
    // The argument is the group's present state, so true, for pinned, has to offer "Unpin".
    EXPECT_EQ(Model::menuEntries(true),
              (QList<Entry>{{Entry::Kind::action, QStringLiteral("Unpin"),
                             QStringLiteral("pin.slash"), false, Entry::Action::togglePin},
                            divider,
                            remove}));
    EXPECT_EQ(Model::menuEntries(false),
              (QList<Entry>{{Entry::Kind::action, QStringLiteral("Pin"), QStringLiteral("pin"),
                             false, Entry::Action::togglePin},
                            divider,
                            remove}));
}

TEST(SidebarRowModelTest, TheDeleteAlertNamesTheGroupAsWritten) {
    QWidget window;
    const Alert alert =
        Model::deleteAlert(AppGroup::created(QStringLiteral("Work"), QStringLiteral("💼")), &window);
    EXPECT_EQ(alert.message, QStringLiteral("Delete “Work”?"));
    EXPECT_EQ(alert.informativeText,
              QStringLiteral("This removes the group and its app list. The apps themselves "
                             "aren’t affected."));
    EXPECT_EQ(alert.style, Alert::Style::Warning);
    EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("Delete"), QStringLiteral("Cancel")}));
    // An index into `buttons`: 0 is Delete and 1 is Cancel, the same numbering the scripted
    // answers use further down.
    EXPECT_EQ(alert.cancelButton, 1);
    EXPECT_EQ(alert.parent.data(), &window);
}

using SidebarStoreTest = test::SidebarFixture;

TEST_F(SidebarStoreTest, TogglePinFlipsTheFlagInTheStoreAndIgnoresAGoneGroup) {
    // The returned list is a copy from before the toggles. It supplies the identifiers and, below,
    // the unchanged group to compare with.
    const QList<AppGroup> groups = setGroups({"A", "*B"});
    EXPECT_TRUE(Model::togglePin(store(), groups[0].id));
    EXPECT_TRUE(Model::togglePin(store(), groups[1].id));
    EXPECT_TRUE(store().groups()[0].isPinned);
    EXPECT_FALSE(store().groups()[1].isPinned);
    // Nothing else of the group changes, nor the order.
    AppGroup expected = groups[0];
    // Only the flag is altered in the expected value, so the comparison of whole groups would
    // catch a change to another compared field.
    expected.isPinned = true;
    EXPECT_EQ(store().groups()[0], expected);

    // Created after the two successful toggles, so their signals are not counted and zero means
    // the unknown identifier caused none.
    QSignalSpy changes(&store(), &ConfigManager::groupsChanged);
    EXPECT_FALSE(Model::togglePin(store(), QUuid::createUuid()));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

// The first button deletes; Cancel, or dismissing the alert, keeps the group.
TEST_F(SidebarStoreTest, DeleteAsksFirstAndOnlyTheFirstButtonDeletes) {
    const QList<AppGroup> groups = setGroups({"Work", "Play"});
    const AppGroup work = groups[0];

    // One answer serves one alert. The second call finds none scripted and counts as dismissed,
    // and -1 then states the same outcome outright.
    alerts.answer(1);
    EXPECT_FALSE(Model::confirmDelete(alerts, store(), work, nullptr));
    EXPECT_FALSE(Model::confirmDelete(alerts, store(), work, nullptr));  // dismissed
    alerts.answer(-1);
    EXPECT_FALSE(Model::confirmDelete(alerts, store(), work, nullptr));
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("Work"), QStringLiteral("Play")}));

    alerts.answer(0);
    EXPECT_TRUE(Model::confirmDelete(alerts, store(), work, nullptr));
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("Play")});
    // Four calls, four alerts: the refusals are not remembered, and the final deletion was asked
    // for like the others.
    ASSERT_EQ(alerts.shown().size(), 4u);
    EXPECT_EQ(alerts.shown().back().message, QStringLiteral("Delete “Work”?"));
}

TEST_F(SidebarStoreTest, DeleteRemovesEveryGroupWithTheIdentifierAndNothingWhenGone) {
    QList<AppGroup> groups = setGroups({"Work", "Play"});
    // The copy keeps the identifier and differs only in its name, so the store now holds two
    // groups with one identifier.
    AppGroup twin = groups[0];
    twin.name = QStringLiteral("Work again");
    groups.append(twin);
    store().setGroups(groups);

    // The result is the number of groups removed: "Work" and "Work again" go, "Play" stays.
    EXPECT_EQ(Model::deleteGroup(store(), groups[0].id), 2);
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("Play")});

    QSignalSpy changes(&store(), &ConfigManager::groupsChanged);
    EXPECT_EQ(Model::deleteGroup(store(), groups[0].id), 0);
    // Even with Delete as the scripted answer the result is false, since it tells whether a group
    // was removed and not which button was pressed.
    alerts.answer(0);
    EXPECT_FALSE(Model::confirmDelete(alerts, store(), groups[0], nullptr));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("Play")});
}

}  // namespace
}  // namespace pellora
