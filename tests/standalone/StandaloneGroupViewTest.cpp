/*
 * Checks the card for one group: the size it asks for, when it posts that size, and which group it
 * shows as the store changes. Popup settings and the group store are shared objects, so each test
 * fills them before it builds a view. Group changes reach the view at once, while popup changes
 * wait for the fake dispatch's main queue. The last test saves a picture of the card.
 */
#include "standalone/StandaloneGroupView.h"

#include "panel/AppGridView.h"
#include "panel/PanelTestContext.h"
#include "panel/PostedSizes.h"
#include "support/QtPrinting.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace pellora {
namespace {

class StandaloneGroupViewTest : public test::PanelTest {
protected:
    // Makes a group with the given number of apps, each with its own name and identifier; 0 gives
    // the empty card.
    static AppGroup groupOf(int apps) {
        AppGroup group = AppGroup::created(QStringLiteral("Work"), QStringLiteral("💼"));
        for (int i = 0; i < apps; ++i) {
            group.apps.append(
                {QStringLiteral("App %1").arg(i), QStringLiteral("org.example.app%1").arg(i)});
        }
        return group;
    }

    test::PostedSizes recorded;
    // Refers into recorded, so it must stay declared after it.
    QList<QSizeF>& posts = recorded.sizes;
};

// The card adds 32 to the grid's width and 115 to its height: 392 × 135 becomes 424 × 250. An
// empty group is 203.5 high whatever its columns, and one column is widened to 280. Zero or
// negative columns give a fixed 600 × 340. The group's own value wins over the popup's, even when
// negative.
TEST_F(StandaloneGroupViewTest, DesiredSizes) {
    struct Case {
        const char* name;
        int apps;
        std::int64_t columns;
        std::optional<std::int64_t> groupColumns;
        QSizeF size;
    } cases[] = {
        // The grid is 392 × 135 for up to four tiles in four columns.
        {"with applications", 3, 4, std::nullopt, {424, 250}},
        {"without applications", 0, 4, std::nullopt, {424, 203.5}},
        {"the width floor", 0, 1, std::nullopt, {280, 203.5}},
        {"automatic columns", 3, 0, std::nullopt, {600, 340}},
        {"a negative override", 3, 4, -3, {600, 340}},
        {"the group's own columns", 0, 0, 4, {424, 203.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setPopup(c.columns, true);
        AppGroup group = groupOf(c.apps);
        group.popupColumns = c.groupColumns;
        EXPECT_EQ(StandaloneGroupView::desiredSize(group, PopupSettings::shared()), c.size);
    }
}

// Follows the running count of posts: one at the first show, none on showing again, one per group
// change, and one after a popup change.
TEST_F(StandaloneGroupViewTest, PostsAtFirstShowOnGroupChangesAndAfterPopupChanges) {
    setPopup(4, true);
    const AppGroup group = groupOf(3);
    ConfigManager::shared().setGroups({group});
    StandaloneGroupView view(group);
    EXPECT_TRUE(posts.isEmpty()) << "the initial groups post nothing";

    view.resize(424, 250);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(posts, (QList<QSizeF>{{424, 250}}));
    view.hide();
    view.show();
    EXPECT_EQ(posts.size(), 1);

    // A copy keeps the group's id, which is how the view finds it again in the store.
    AppGroup renamed = group;
    // Markup in the name shows that the label prints it literally.
    renamed.name = QStringLiteral("<i>Office</i>");
    renamed.apps.removeLast();
    ConfigManager::shared().setGroups({renamed});
    EXPECT_EQ(view.nameLabel()->text(), QStringLiteral("<i>Office</i>"));
    EXPECT_EQ(view.nameLabel()->textFormat(), Qt::PlainText);
    // Two apps still fill one row, so the size is unchanged, yet it is posted again.
    EXPECT_EQ(posts.size(), 2);
    EXPECT_EQ(posts.last(), QSizeF(424, 250));

    // With the same additions as before, 300 × 113 becomes 332 × 228.
    setPopup(3, false);
    EXPECT_EQ(posts.size(), 2) << "posted before the queued hop";
    dispatch->runMainQueue();
    ASSERT_EQ(posts.size(), 3);
    // 3 tiles in 3 columns without titles: 300 × 113.
    EXPECT_EQ(posts.last(), QSizeF(332, 228));
}

TEST_F(StandaloneGroupViewTest, AGroupGoneFromTheStoreKeepsTheInitialGroup) {
    const AppGroup group = groupOf(0);
    ConfigManager::shared().setGroups({group});
    StandaloneGroupView view(group);
    // The store now holds just a second group, which the test counts on having a different id.
    ConfigManager::shared().setGroups({groupOf(2)});
    EXPECT_EQ(view.currentGroup(), group);
    EXPECT_EQ(view.nameLabel()->text(), QStringLiteral("Work"));
    EXPECT_EQ(view.emojiLabel()->text(), QStringLiteral("💼"));
    dispatch->runMainQueue();
    EXPECT_EQ(view.grid()->group().id, group.id);
    // The view was never shown, so this one post comes from the store change.
    EXPECT_EQ(posts.size(), 1);
}

TEST_F(StandaloneGroupViewTest, Screenshot) {
    install({QStringLiteral("org.example.mail"), QStringLiteral("org.example.web")});
    setPopup(4, true);
    const QList<AppGroup> groups =
        storeGroups({{QStringLiteral("Work"),
                      {QStringLiteral("org.example.mail"), QStringLiteral("org.example.web")}}});
    StandaloneGroupView view(groups.front());
    // Two apps in four columns give a whole 424 × 250, so toSize rounds nothing off.
    view.resize(StandaloneGroupView::desiredSize(groups.front(), PopupSettings::shared()).toSize());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Runs the queued work and then pending events, so the grab below shows the settled card.
    dispatch->runMainQueue();
    QApplication::processEvents();
    // Saving doesn't create folders and would fail without this one. The test checks that the file
    // was written, not how it looks.
    QDir().mkpath(QStringLiteral(PELLORA_SCREENSHOTS_DIR));
    EXPECT_TRUE(view.grab().save(QStringLiteral(PELLORA_SCREENSHOTS_DIR "/standalone-card.png")));
}

}  // namespace
}  // namespace pellora
