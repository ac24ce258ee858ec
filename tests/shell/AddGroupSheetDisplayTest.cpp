/*
 * Runs the group form against real key events from xdotool, first in the window-modal dialog and
 * then in a popover. Each test shows its host, waits until the name field has the keyboard, sends
 * keys, and compares the journal that the host's callbacks append to. The keys arrive through the
 * X server, outside the test's own call stack, so their effects are polled for. A host counts as
 * closed once the QPointer to it turns null.
 */
#include "shell/AddGroupSheet.h"

#include "shell/Popover.h"
#include "support/QtPrinting.h"
#include "support/Waiting.h"
#include "support/Xdotool.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// The form as a user meets it on a real X server with a window manager: typed into by
// xdotool, in both of its hosts.
class AddGroupSheetDisplayTest : public ::testing::Test {
protected:
    AddGroupSheetDisplayTest() {
        window.setWindowTitle(QStringLiteral("Groups"));
        window.setGeometry(80, 80, 640, 420);
        anchor = new QPushButton(QStringLiteral("+"), &window);
        anchor->setGeometry(20, 20, 28, 28);
        window.show();
        // A fatal ASSERT returns from its function, which a constructor does not allow, so a
        // failed activation is reported without stopping here.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The keystrokes go to whatever window has the focus, so callers wait for focus first. The
    // delay is 20 ms between keys.
    static bool type(const QString& text) {
        return test::xdotool(
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    }
    static bool key(const QString& name) { return test::xdotool({QStringLiteral("key"), name}); }

    // Pending paint events are handled before the grab, or the picture could show an older state.
    // Window id 0 takes in the whole screen, so a separate top-level popover is in it too. The
    // directory macro must be a string literal, as it is joined to "/" at compile time.
    static void screenshot(const QString& name) {
        QDir().mkpath(QStringLiteral(PELLORA_SCREENSHOTS_DIR));
        QApplication::processEvents();
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        EXPECT_TRUE(shot.save(QStringLiteral(PELLORA_SCREENSHOTS_DIR "/") + name));
    }

    QWidget window;
    QPushButton* anchor;
    QStringList journal;
};

TEST_F(AddGroupSheetDisplayTest, TypingANameAndReturnInTheWindowModalSheet) {
    QPointer<QDialog> dialog = AddGroupSheet::showSheet(
        &window,
        [&](const AppGroup& group) { journal.append(QStringLiteral("add ") + group.name); },
        [&] { journal.append(QStringLiteral("dismissed")); });
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    auto* sheet = dialog->findChild<AddGroupSheet*>();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(test::waitUntil([&] { return sheet->focused(); }));

    ASSERT_TRUE(type(QStringLiteral("  Design Tools ")));
    // Typing is complete only when the outer blanks have arrived as well; the button check and the
    // screenshot depend on that.
    ASSERT_TRUE(test::waitUntil(
        [&] { return sheet->nameField()->text() == QStringLiteral("  Design Tools "); }));
    EXPECT_TRUE(sheet->addButton()->isEnabled());
    screenshot(QStringLiteral("new-group-sheet.png"));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(test::waitUntil([&] { return dialog.isNull(); }));
    // The blanks around the name are gone, and the group is delivered before the dismissal.
    EXPECT_EQ(journal,
              (QStringList{QStringLiteral("add Design Tools"), QStringLiteral("dismissed")}));

    // Escape closes the next one without a group.
    journal.clear();
    dialog = AddGroupSheet::showSheet(
        &window,
        [&](const AppGroup& group) { journal.append(QStringLiteral("add ") + group.name); },
        [&] { journal.append(QStringLiteral("dismissed")); });
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    ASSERT_TRUE(type(QStringLiteral("Other")));
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(test::waitUntil([&] { return dialog.isNull(); }));
    EXPECT_EQ(journal, QStringList{QStringLiteral("dismissed")});
}

TEST_F(AddGroupSheetDisplayTest, TypingANameAndReturnInAPopover) {
    QPointer<Popover> popover = new Popover(anchor);
    popover->setContent(AddGroupSheet::inPopover(
        [&](const AppGroup& group) {
            journal.append(QStringLiteral("add ") + group.name + QLatin1Char(' ') + group.emoji);
        },
        [&] {
            journal.append(QStringLiteral("dismiss"));
            popover->close();
        }));
    // Closing alone would merely hide the popover; deletion on close is what lets the test wait
    // for the pointer to become null.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    // No compositor here: the shape is cut, as the panel cuts it.
    popover->setShapedByMask(true);
    popover->popup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    auto* sheet = qobject_cast<AddGroupSheet*>(popover->content());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(test::waitUntil([&] { return sheet->focused(); }));

    // Return on a blank name leaves the popover open.
    ASSERT_TRUE(type(QStringLiteral("   ")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    // Nothing is supposed to happen, so there is no condition to poll; the pause gives a wrongly
    // handled Return time to show up.
    QTest::qWait(200);
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_TRUE(journal.isEmpty());

    ASSERT_TRUE(type(QStringLiteral("Music")));
    // The three blanks from the refused attempt are still in the field, so "Music" lands after
    // them and is trimmed on adding.
    ASSERT_TRUE(
        test::waitUntil([&] { return sheet->nameField()->text() == QStringLiteral("   Music"); }));
    screenshot(QStringLiteral("new-group-popover.png"));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(test::waitUntil([&] { return popover.isNull(); }));
    EXPECT_EQ(journal, (QStringList{QStringLiteral("add Music 📁"), QStringLiteral("dismiss")}));
}

}  // namespace
}  // namespace pellora
