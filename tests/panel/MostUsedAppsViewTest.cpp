/*
 * Checks the page of most used applications, from the counts in UsageTracker::shared() to the
 * cells of its grid. A test prepares counts, installed applications and settings first; page()
 * then builds the widget, shows it and runs the pending work, so the expectations see a settled
 * page. The test of live updates goes on to record more uses and runs the main queue itself to
 * deliver them.
 */
#include "panel/MostUsedAppsView.h"

#include "PanelTestContext.h"
#include "panel/AppGridView.h"
#include "panel/PLAppCell.h"
#include "panel/PLToolButton.h"
#include "shell/UsageTracker.h"
#include "support/QtPrinting.h"

#include <gtest/gtest.h>

#include <memory>

namespace pellora {
namespace {

// Pads the number to two digits, so idOf(3) is org.example.App03 and idOf(11) is
// org.example.App11.
QString idOf(int i) {
    return QStringLiteral("org.example.App%1").arg(i, 2, 10, QLatin1Char('0'));
}

class MostUsedAppsViewTest : public test::PanelTest {
protected:
    // Counts `apps` applications, the first most often.
    void count(int apps, bool installed = true) {
        // count(3) records 3, 2 and 1 uses for App00, App01 and App02. No two totals are equal, so
        // the expected order never depends on how ties are broken.
        for (int i = 0; i < apps; ++i) {
            if (installed) {
                install({idOf(i)});
            }
            for (int use = 0; use < apps - i; ++use) {
                UsageTracker::shared().recordUse(idOf(i));
            }
        }
    }
    std::unique_ptr<MostUsedAppsView> page() {
        auto made = std::make_unique<MostUsedAppsView>();
        made->resize(420, 500);
        made->show();
        dispatch->runUntilIdle();
        return made;
    }
    static QStringList shown(const AppGridView& grid) {
        QStringList ids;
        for (const PLAppCell* cell : grid.cells()) {
            ids.append(cell->app().bundleID);
        }
        return ids;
    }
};

TEST(MostUsedGroup, IsTheFixedSyntheticGroupOfTheTopApplications) {
    const QList<AppItem> apps{{QStringLiteral("A"), QStringLiteral("org.A")}};
    const AppGroup group = makeMostUsedGroup(apps);
    AppGroup expected;
    expected.id = AppGroup::mostUsedID;
    expected.name = QStringLiteral("Most Used");
    expected.emoji = QStringLiteral("\u2B50");
    expected.apps = apps;
    EXPECT_EQ(group, expected);
    EXPECT_EQ(group.id.toString(QUuid::WithoutBraces),
              QStringLiteral("00000000-0000-0000-0000-000000000001"));
    EXPECT_TRUE(showsEmptyState({}));
    EXPECT_FALSE(showsEmptyState({{QStringLiteral("org.A"), 1}}));
}

TEST_F(MostUsedAppsViewTest, WithNoCountsTheEmptyStateShows) {
    auto view = page();
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_EQ(view->grid(), nullptr);
}

TEST_F(MostUsedAppsViewTest, ThreeCountedApplicationsMostUsedFirstWithoutEditingOrStandalone) {
    count(3);
    auto view = page();
    ASSERT_TRUE(view->grid());
    EXPECT_FALSE(view->emptyState()->isVisible());
    EXPECT_EQ(shown(*view->grid()), (QStringList{idOf(0), idOf(1), idOf(2)}));
    EXPECT_FALSE(view->grid()->addCell());
    EXPECT_TRUE(view->grid()->toolbar()->isVisible());
    EXPECT_TRUE(view->grid()->closeAllButton()->isVisible());
    EXPECT_TRUE(view->grid()->openAllButton()->isVisible());
    EXPECT_FALSE(view->grid()->standaloneButton()->isVisible());
}

TEST_F(MostUsedAppsViewTest, TwelveCountedApplicationsShowTheTenMostUsed) {
    count(12);
    auto view = page();
    ASSERT_TRUE(view->grid());
    // The counts run from 12 down to 1, so App10 and App11, used twice and once, are the two left
    // out.
    ASSERT_EQ(view->grid()->cells().size(), 10u);
    EXPECT_EQ(view->grid()->cells().front()->app().bundleID, idOf(0));
    EXPECT_EQ(view->grid()->cells().back()->app().bundleID, idOf(9));
}

TEST_F(MostUsedAppsViewTest, CountsWithoutInstalledApplicationsGiveAnEmptyGridNotTheEmptyState) {
    // Uses are recorded but nothing is installed, so there are counts with no application to show
    // for them.
    count(3, false);
    auto view = page();
    ASSERT_TRUE(view->grid());
    EXPECT_TRUE(view->grid()->cells().empty());
    EXPECT_FALSE(view->grid()->toolbar()->isVisible());
    EXPECT_FALSE(view->emptyState()->isVisible());
}

TEST_F(MostUsedAppsViewTest, NewCountsUpdateTheSameGridInPlace) {
    count(2);
    auto view = page();
    AppGridView* grid = view->grid();
    ASSERT_TRUE(grid);
    // App00 stands at 2 uses and App01 at 1; three more take App01 to 4 and swap the two.
    for (int use = 0; use < 3; ++use) {
        UsageTracker::shared().recordUse(idOf(1));
    }
    dispatch->runMainQueue();
    // Compares pointers, because the right cells in a rebuilt grid would not be enough.
    EXPECT_EQ(view->grid(), grid);
    EXPECT_EQ(shown(*grid), (QStringList{idOf(1), idOf(0)}));
}

TEST_F(MostUsedAppsViewTest, TheGlobalPopupSettingsApplyWhateverRealGroupsOverride) {
    count(3);
    // The group asks for 5 columns with titles, against the global 2 columns without titles set
    // below, so options leaking from it into the page would show in both checks.
    AppGroup overriding =
        AppGroup::created(QStringLiteral("Work"), QStringLiteral("\U0001F4BC"), itemsOf({idOf(0)}));
    overriding.popupColumns = 5;
    overriding.popupShowsTitles = true;
    ConfigManager::shared().setGroups({overriding});
    setPopup(2, false);
    auto view = page();
    ASSERT_TRUE(view->grid());
    EXPECT_EQ(view->grid()->columnCount(), 2);
    // 81 is the height of a cell without its title; with one it is 103.
    EXPECT_EQ(view->grid()->cells().front()->height(), 81);
}

}  // namespace
}  // namespace pellora
