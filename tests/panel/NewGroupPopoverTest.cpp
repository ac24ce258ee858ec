/*
 * Drives the new-group form with real mouse and key events, from the sidebar's add button to the
 * group in the store. open() clicks the button and hands back the form inside the popover, a test
 * fills in or dismisses it, and closed() waits for the popover to go. The create callback of the
 * fixture writes to the journal, stores the group and selects it, so a test can tell what the form
 * reported from what the store made of it.
 */
#include "panel/PLGroupRow.h"
#include "panel/SidebarHeader.h"
#include "panel/SidebarHeaderButton.h"
#include "shell/AddGroupSheet.h"
#include "shell/EmojiPickerButton.h"
#include "shell/Popover.h"

#include "SidebarFixture.h"
#include "SidebarHarness.h"
#include "support/QtPrinting.h"
#include "support/Waiting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// The sidebar's add button with the real new-group form in its popover, the content's part
// played as the panel plays it: store the group, then select it.
class NewGroupPopoverTest : public test::SidebarFixture {
protected:
    // The callback and the form factory are set before the window shows, so the first click on the
    // add button already finds both.
    NewGroupPopoverTest() : sidebar(store(), platform::ColorScheme::light) {
        sidebar.header->setOnCreate([this](const AppGroup& group) {
            // The suffix records whether the popover had already closed when the callback ran. A
            // journal entry without it proves that the group is handed over while the form is
            // still up.
            journal.append(
                QStringLiteral("create ") + group.name +
                (sidebar.header->showsNewGroup() ? QString() : QStringLiteral(" (closed)")));
            store().addGroup(group);
            sidebar.selected = group.id;
            // The rows are built from the store and the selection, so this comes after both have
            // changed; otherwise the new group would have no selected row.
            sidebar.rebuild();
        });
        sidebar.header->setFormFactory(&AddGroupSheet::inPopover);
        sidebar.show();
        // Focus and typed keys depend on an active window, and activation arrives some time after
        // show().
        EXPECT_TRUE(QTest::qWaitForWindowActive(&sidebar));
    }

    // Returns null when no popover came up or its content is not an AddGroupSheet, so callers
    // assert on the result before they use it.
    AddGroupSheet* open() {
        QTest::mouseClick(sidebar.header->addButton(), Qt::LeftButton);
        Popover* popover = sidebar.header->popover();
        EXPECT_TRUE(popover && QTest::qWaitForWindowExposed(popover));
        return popover ? qobject_cast<AddGroupSheet*>(popover->content()) : nullptr;
    }

    bool closed() {
        // The flag must be down at once, while the popover object may go a little later, so only
        // the second half waits.
        return !sidebar.header->showsNewGroup() &&
               test::waitUntil([&] { return sidebar.header->popover() == nullptr; });
    }

    test::SidebarHarness sidebar;
    QStringList journal;
};

TEST_F(NewGroupPopoverTest, AddingStoresSelectsGivesTheLowestFreeDigitAndCloses) {
    const QList<AppGroup> groups = setGroups({"Work", "Play"});
    // Digits 1 and 3 are taken, which leaves 2 as the lowest free one for the new group.
    store().setGroupShortcuts({{1, groups[0].id}, {3, groups[1].id}});
    AddGroupSheet* sheet = open();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->form().name.isEmpty());
    EXPECT_EQ(sheet->form().emoji, QStringLiteral("📁"));
    // The popup has the keyboard: typing goes straight into the name field.
    EXPECT_TRUE(sheet->focused());
    EXPECT_EQ(QApplication::focusWidget(), sheet->nameField());
    QDir().mkpath(QStringLiteral(PELLORA_SCREENSHOTS_DIR));
    EXPECT_TRUE(sidebar.header->popover()->grab().save(
        QStringLiteral(PELLORA_SCREENSHOTS_DIR "/sidebar-new-group.png")));

    // A name that a group has already makes a second group of that name.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("  Work "));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The name typed as "  Work " arrives without its outer spaces, and the entry has no
    // "(closed)" suffix.
    EXPECT_EQ(journal, QStringList{QStringLiteral("create Work")});
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("Work"), QStringLiteral("Play"),
                                          QStringLiteral("Work")}));
    const AppGroup made = store().groups().back();
    // Two groups now share a name, so only the identifier tells the new one from the first.
    EXPECT_NE(made.id, groups[0].id);
    EXPECT_EQ(made.emoji, QStringLiteral("📁"));
    EXPECT_EQ(store().groupShortcuts().value(2), made.id);
    EXPECT_EQ(sidebar.selected, made.id);
    EXPECT_TRUE(sidebar.rows.back()->isSelected());
    EXPECT_TRUE(closed());
}

TEST_F(NewGroupPopoverTest, EscapeAndCancelCloseWithoutAGroup) {
    setGroups({"Work"});
    const struct {
        const char* how;
        std::function<void(AddGroupSheet*)> act;
    } ways[] = {
        {"Escape in the field",
         [](AddGroupSheet* sheet) { QTest::keyClick(sheet->nameField(), Qt::Key_Escape); }},
        {"Cancel",
         [](AddGroupSheet* sheet) { QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton); }},
        {"Return on a blank name, then Escape",
         [](AddGroupSheet* sheet) {
             // Types an ideographic space, sent as text because it has no key code of its own.
             // With the plain space after it the field is not empty but still blank, and Return
             // must leave the form open.
             QTest::sendKeyEvent(QTest::Click, sheet->nameField(), Qt::Key_unknown,
                                 QStringLiteral("\u3000"), Qt::NoModifier);
             QTest::keyClick(sheet->nameField(), Qt::Key_Space);
             EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("\u3000 "));
             QTest::keyClick(sheet->nameField(), Qt::Key_Return);
             EXPECT_TRUE(sheet->isVisible());
             QTest::keyClick(sheet->nameField(), Qt::Key_Escape);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        AddGroupSheet* sheet = open();
        ASSERT_TRUE(sheet);
        // Typing and clearing leaves the field edited but empty, so each way of closing starts
        // from a form that has been used.
        QTest::keyClicks(sheet->nameField(), QStringLiteral("Later"));
        sheet->nameField()->clear();
        way.act(sheet);
        EXPECT_TRUE(closed());
    }
    // Checked after the loop, so it covers all three ways together: none of them may have reported
    // a group.
    EXPECT_TRUE(journal.isEmpty());
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("Work")});
}

// The emoji picker is a popup over the popup; a pick closes only the picker.
TEST_F(NewGroupPopoverTest, APickInTheNestedPickerGoesIntoTheStoredGroup) {
    setGroups({});
    AddGroupSheet* sheet = open();
    ASSERT_TRUE(sheet);
    // Escape in the picker closes the picker alone.
    QTest::mouseClick(sheet->emojiButton(), Qt::LeftButton);
    ASSERT_TRUE(sheet->emojiButton()->picker() &&
                QTest::qWaitForWindowExposed(sheet->emojiButton()->picker()));
    // The picker is the topmost popup, so the key goes to it and not to the form below.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->emojiButton()->showPicker());
    ASSERT_TRUE(sidebar.header->showsNewGroup());
    EXPECT_EQ(sheet->form().emoji, QStringLiteral("📁"));

    QTest::mouseClick(sheet->emojiButton(), Qt::LeftButton);
    Popover* picker = sheet->emojiButton()->picker();
    ASSERT_TRUE(picker && QTest::qWaitForWindowExposed(picker));
    QAbstractButton* rocket = nullptr;
    // The picker's cells are found by the emoji they show, so the test does not depend on their
    // order or layout.
    for (QAbstractButton* cell : picker->findChildren<QAbstractButton*>()) {
        if (cell->text() == QStringLiteral("🚀")) {
            rocket = cell;
            break;
        }
    }
    ASSERT_TRUE(rocket);
    QTest::mouseClick(rocket, Qt::LeftButton);
    EXPECT_FALSE(sheet->emojiButton()->showPicker());
    ASSERT_TRUE(sidebar.header->showsNewGroup());
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Launch"));
    QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    ASSERT_EQ(store().groups().size(), 1);
    EXPECT_EQ(store().groups()[0].name, QStringLiteral("Launch"));
    EXPECT_EQ(store().groups()[0].emoji, QStringLiteral("🚀"));
    // No digit was bound before, so the first group gets 1.
    EXPECT_EQ(store().groupShortcuts().value(1), store().groups()[0].id);
    EXPECT_TRUE(closed());
}

}  // namespace
}  // namespace pellora
