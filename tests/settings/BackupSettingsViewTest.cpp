/*
 * Checks the backup settings view at three levels: its static text builders called as plain
 * functions, a chain of exports and imports through the widgets, and the button that reveals the
 * groups file. The fixture puts fakes in place of the desktop services before a view exists, so a
 * test queues the answer a file dialog or alert will give and then clicks the button that asks for
 * it. A file dialog with no answer queued ends as a cancel. The view and the tests work on the
 * same ConfigManager, which is how the caption can be seen to follow the store.
 */
#include "settings/BackupSettingsView.h"

#include "fakes/FakeAlerts.h"
#include "fakes/FakeDispatch.h"
#include "fakes/FakeFileDialogs.h"
#include "fakes/FakeWorkspace.h"
#include "store/ConfigManager.h"
#include "support/QtPrinting.h"
#include "support/TestContext.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using Outcome = GroupsBackup::ImportOutcome;

TEST(BackupSettingsViewTexts, CaptionAndStatusLinesCountTheirGroups) {
    EXPECT_EQ(BackupSettingsView::exportCaption(0),
              QStringLiteral("Saves your 0 groups, keyboard shortcuts, and popup & theme "
                             "preferences to a JSON file."));
    EXPECT_TRUE(
        BackupSettingsView::exportCaption(1).startsWith(QStringLiteral("Saves your 1 group,")));
    EXPECT_TRUE(
        BackupSettingsView::exportCaption(2).startsWith(QStringLiteral("Saves your 2 groups,")));

    // An outcome lists an error flag, the error text, a group count and whether the old setup was
    // replaced: {false, {}, 3, true} reads as 3 groups imported by replacing. A count of 0 without
    // replacement has a sentence of its own, and a failure passes its text through unchanged.
    struct Case {
        Outcome outcome;
        const char* status;
    } cases[] = {
        {{false, {}, 1, true}, "Imported 1 group, replacing the previous setup."},
        {{false, {}, 3, true}, "Imported 3 groups, replacing the previous setup."},
        {{false, {}, 0, false},
         "Nothing new to add \u2014 every group in that file already exists here."},
        {{false, {}, 1, false}, "Added 1 new group."},
        {{false, {}, 2, false}, "Added 2 new groups."},
        {{true, QStringLiteral("Couldn't read the file."), 0, false}, "Couldn't read the file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(BackupSettingsView::statusFor(c.outcome), QString::fromUtf8(c.status));
    }
}

class BackupSettingsViewTest : public test::ContextTest {
protected:
    // The services container takes ownership of the fakes. The fixture keeps typed pointers to
    // those a test steers or inspects; the casts hold because the object behind the interface is
    // the fake just passed in.
    BackupSettingsViewTest() {
        services.install<platform::Dispatch>(std::make_unique<test::FakeDispatch>());
        workspace = &static_cast<test::FakeWorkspace&>(
            services.install<platform::Workspace>(std::make_unique<test::FakeWorkspace>()));
        alerts = &static_cast<test::FakeAlerts&>(
            services.install<Alerts>(std::make_unique<test::FakeAlerts>()));
        dialogs = &static_cast<test::FakeFileDialogs&>(
            services.install<FileDialogs>(std::make_unique<test::FakeFileDialogs>()));
        // One stored group is the starting point for the counts below, hence "1 group" in the
        // first caption.
        ConfigManager::shared().setGroups(
            {AppGroup::created(QStringLiteral("Work"), QStringLiteral("💼"))});
    }

    // Whether the banner's symbol is drawn in `colour`.
    bool symbolIn(const BackupSettingsView& view, const QColor& colour) {
        // A null pixmap turns into an image without rows, so the loops don't run and the answer is
        // false.
        const QImage image =
            view.bannerSymbol()->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Antialiased edges are partly transparent, so a match needs a fully opaque pixel.
                // Opacity is tested separately because a QColor made from a pixel value ignores
                // its alpha.
                if (qAlpha(image.pixel(x, y)) == 255 &&
                    QColor(image.pixel(x, y)).rgb() == colour.rgb()) {
                    return true;
                }
            }
        }
        return false;
    }

    QString path(const char* name) const {
        return home.root() + QLatin1Char('/') + QLatin1String(name);
    }

    test::FakeWorkspace* workspace = nullptr;
    test::FakeAlerts* alerts = nullptr;
    test::FakeFileDialogs* dialogs = nullptr;
    const QColor red{0xFF, 0x3B, 0x30};
    const QColor green{0x34, 0xC7, 0x59};
};

// The steps build on each other: the failed import leaves the error that a cancel must keep, and
// the file exported with one group is imported again once the store holds two.
TEST_F(BackupSettingsViewTest, ResultsShowInTheBannerAndCancelsLeaveItAlone) {
    BackupSettingsView view;
    view.show();
    EXPECT_FALSE(view.banner()->isVisible());
    EXPECT_TRUE(
        view.exportCaptionLabel()->text().startsWith(QStringLiteral("Saves your 1 group,")));

    view.exportButton()->click();  // cancelled
    EXPECT_FALSE(view.statusMessage());

    QFile broken(path("broken.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not json");
    // Closing flushes the text to disk before the import reads it.
    broken.close();
    dialogs->answer(path("broken.json"));
    view.importButton()->click();
    EXPECT_TRUE(view.banner()->isVisible());
    EXPECT_TRUE(view.statusIsError());
    EXPECT_EQ(view.bannerText()->text(),
              QStringLiteral("This doesn't look like a Pellora backup."));
    // Plain text keeps characters such as < or & in a message from being taken as markup.
    EXPECT_EQ(view.bannerText()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(symbolIn(view, red));

    // The click above used up the queued path, so this dialog ends without a file.
    view.importButton()->click();  // cancelled in the dialog
    EXPECT_EQ(view.bannerText()->text(),
              QStringLiteral("This doesn't look like a Pellora backup."));

    dialogs->answer(path("backup.json"));
    view.exportButton()->click();
    EXPECT_FALSE(view.statusIsError());
    EXPECT_EQ(*view.statusMessage(), QStringLiteral("Exported 1 group to backup.json."));
    EXPECT_TRUE(symbolIn(view, green));

    view.bannerCloseButton()->click();
    EXPECT_FALSE(view.banner()->isVisible());
    EXPECT_FALSE(view.statusMessage());
    EXPECT_FALSE(view.statusIsError());

    // Import the export after adding a group: Replace All; the caption follows the store.
    ConfigManager::shared().setGroups(
        ConfigManager::shared().groups() +
        QList<AppGroup>{AppGroup::created(QStringLiteral("Play"), QStringLiteral("🎮"))});
    // Nothing is called on the view here; the caption changes because the store did.
    EXPECT_TRUE(
        view.exportCaptionLabel()->text().startsWith(QStringLiteral("Saves your 2 groups,")));
    dialogs->answer(path("backup.json"));
    alerts->answer(2);  // Cancel in the alert
    view.importButton()->click();
    EXPECT_FALSE(view.banner()->isVisible());
    // The cancelled run used up the path, so it is queued again.
    dialogs->answer(path("backup.json"));
    alerts->answer(0);
    view.importButton()->click();
    EXPECT_TRUE(view.banner()->isVisible());
    // The count is that of the file, 1, not of the two groups it replaced.
    EXPECT_EQ(*view.statusMessage(),
              QStringLiteral("Imported 1 group, replacing the previous setup."));
    EXPECT_TRUE(
        view.exportCaptionLabel()->text().startsWith(QStringLiteral("Saves your 1 group,")));
}

TEST_F(BackupSettingsViewTest, ShowInFilesRevealsTheGroupsFile) {
    BackupSettingsView view;
    EXPECT_EQ(view.showInFilesButton()->text(), QStringLiteral("Show in Files"));
    view.showInFilesButton()->click();
    ASSERT_EQ(workspace->revealRequests().size(), 1u);
    EXPECT_EQ(workspace->revealRequests()[0],
              (QList<QUrl>{ConfigManager::shared().groupsFileURL()}));
}

}  // namespace
}  // namespace pellora
