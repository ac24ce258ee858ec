/*
 * Checks the decisions behind the grid without building one: what the close-all button does for
 * the keys held, how many columns fit, when the toolbar and the standalone button show, and what
 * becomes of the chooser's answer. The first two are tables of plain values. The chooser tests
 * store groups, pass an answer to addChosenApps() and run the dispatch queue until it is idle
 * before they look at the stored identifiers and the cached icons.
 */
#include "panel/AppGridModel.h"

#include "PanelTestContext.h"
#include "support/QtPrinting.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

using AppGridModel::CloseAllMode;
using Operation = CloseAllMode::Operation;

struct ModeCase {
    const char* name;
    Qt::KeyboardModifiers keys;
    const char* title;
    const char* symbol;
    Operation operation;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class CloseAllTable : public ::testing::TestWithParam<ModeCase> {};

TEST_P(CloseAllTable, FollowsTheKeysHeld) {
    const ModeCase& c = GetParam();
    const CloseAllMode expected{QString::fromUtf8(c.title), QString::fromUtf8(c.symbol),
                                c.operation};
    // The mode can be asked for by modifiers or by two flags, Ctrl first and Alt second; both
    // forms must agree on every row.
    EXPECT_EQ(AppGridModel::closeAllMode(c.keys), expected);
    EXPECT_EQ(AppGridModel::closeAllMode(c.keys.testFlag(Qt::ControlModifier),
                                         c.keys.testFlag(Qt::AltModifier)),
              expected);
}

// Ctrl and Alt count only when one is held without the other: together they fall back to Hide All,
// the mildest of the three. Shift and Meta change nothing, so Ctrl with Shift is still Force Quit
// All.
INSTANTIATE_TEST_SUITE_P(
    Table, CloseAllTable,
    ::testing::Values(ModeCase{"none", Qt::NoModifier, "Hide All", "eye.slash", Operation::hideAll},
                      ModeCase{"ctrl", Qt::ControlModifier, "Force Quit All",
                               "exclamationmark.octagon", Operation::forceQuitAll},
                      ModeCase{"alt", Qt::AltModifier, "Quit All", "xmark", Operation::quitAll},
                      ModeCase{"both", Qt::ControlModifier | Qt::AltModifier, "Hide All",
                               "eye.slash", Operation::hideAll},
                      ModeCase{"shift_and_meta_do_not_count", Qt::ShiftModifier | Qt::MetaModifier,
                               "Hide All", "eye.slash", Operation::hideAll},
                      ModeCase{"ctrl_with_shift", Qt::ControlModifier | Qt::ShiftModifier,
                               "Force Quit All", "exclamationmark.octagon",
                               Operation::forceQuitAll}),
    [](const auto& info) { return std::string(info.param.name); });

struct ColumnCase {
    std::int64_t option;
    int width;
    int expected;
};

void PrintTo(const ColumnCase& c, std::ostream* os) {
    *os << "columns " << c.option << ", width " << c.width;
}

class ColumnTable : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(ColumnTable, FixedOrAsManyAsTheWidthHolds) {
    EXPECT_EQ(AppGridModel::columnCount(GetParam().option, GetParam().width), GetParam().expected);
}

// A positive option is the count itself, whatever the width: 3 columns stay 3 at width 100. Zero
// or less means as many as fit: 392 is the narrowest width that holds four, and 391 drops to
// three. There is at least one column, even at width 0.
INSTANTIATE_TEST_SUITE_P(Table, ColumnTable,
                         ::testing::Values(ColumnCase{3, 100, 3}, ColumnCase{5, 2000, 5},
                                           ColumnCase{0, 399, 4}, ColumnCase{0, 400, 4},
                                           ColumnCase{0, 392, 4}, ColumnCase{0, 391, 3},
                                           ColumnCase{-2, 116, 1}, ColumnCase{0, 0, 1}));

TEST(AppGridModel, TheStandaloneButtonIsNeverOfferedForMostUsedOrInAnAgent) {
    AppGroup work = AppGroup::created(QStringLiteral("Work"), QStringLiteral("\U0001F4BC"));
    // A copy that differs in its id alone, which shows that the id decides and not the name or the
    // applications.
    AppGroup mostUsed = work;
    mostUsed.id = AppGroup::mostUsedID;
    EXPECT_TRUE(AppGridModel::showsStandalone(work, false));
    EXPECT_FALSE(AppGridModel::showsStandalone(work, true));
    EXPECT_FALSE(AppGridModel::showsStandalone(mostUsed, false));
    EXPECT_FALSE(AppGridModel::showsToolbar(work));
    work.apps.append({QStringLiteral("A"), QStringLiteral("org.A")});
    EXPECT_TRUE(AppGridModel::showsToolbar(work));
}

using AddChosenApps = test::PanelTest;

TEST_F(AddChosenApps, CancelChangesNothing) {
    install({QStringLiteral("org.A")});
    const QList<AppGroup> groups = storeGroups({{QStringLiteral("Work"), {}}});
    AppGridModel::addChosenApps(false, {entryOf(QStringLiteral("org.A"))}, groups[0].id);
    // The queue is run although nothing should be on it; an addition or icon fetch posted by
    // mistake would otherwise go unseen.
    dispatch->runUntilIdle();
    EXPECT_TRUE(storedIds(groups[0].id).isEmpty());
    EXPECT_FALSE(IconProvider::shared().cachedIcon(QStringLiteral("org.A")));
}

TEST_F(AddChosenApps, AddsWhatTheStoreTakesAndFetchesTheIconsOfEveryReadableApplication) {
    install({QStringLiteral("org.A"), QStringLiteral("org.B")});
    const QList<AppGroup> groups = storeGroups({{QStringLiteral("Work"), {"org.A"}}});
    const QUrl notAnApplication = QUrl::fromLocalFile(home.root() + QStringLiteral("/notes.txt"));
    // One of each kind: org.A is already in the group, the text file is no application, and org.B
    // is new. The reader drops the text file and keeps the order; the store then refuses the
    // second org.A.
    const QList<QUrl> chosen{entryOf(QStringLiteral("org.A")), notAnApplication,
                             entryOf(QStringLiteral("org.B"))};
    EXPECT_EQ(AppGridModel::readableBundleIDs(chosen),
              (QStringList{QStringLiteral("org.A"), QStringLiteral("org.B")}));

    AppGridModel::addChosenApps(true, chosen, groups[0].id);
    dispatch->runUntilIdle();
    EXPECT_EQ(storedIds(groups[0].id),
              (QStringList{QStringLiteral("org.A"), QStringLiteral("org.B")}));
    // The duplicate's icon is asked for all the same.
    EXPECT_TRUE(IconProvider::shared().cachedIcon(QStringLiteral("org.A")));
    EXPECT_TRUE(IconProvider::shared().cachedIcon(QStringLiteral("org.B")));
}

TEST_F(AddChosenApps, AGroupDeletedBeforeTheAnswerGetsNothing) {
    install({QStringLiteral("org.A")});
    const QList<AppGroup> groups =
        storeGroups({{QStringLiteral("Work"), {}}, {QStringLiteral("Play"), {}}});
    // Takes the first group away as if it had been deleted while the chooser was open. Its id now
    // matches nothing, and the group that is left must not receive the application in its place.
    ConfigManager::shared().setGroups({groups[1]});
    AppGridModel::addChosenApps(true, {entryOf(QStringLiteral("org.A"))}, groups[0].id);
    dispatch->runUntilIdle();
    ASSERT_EQ(ConfigManager::shared().groups().size(), 1);
    EXPECT_TRUE(ConfigManager::shared().groups()[0].apps.isEmpty());
}

}  // namespace
}  // namespace pellora
