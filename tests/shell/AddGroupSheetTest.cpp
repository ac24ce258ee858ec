/*
 * Checks the form's layout, focus, validation and keys inside a plain host window, then its life
 * as a window-modal dialog. Input is sent straight to the widgets, so the journals can mostly be
 * compared right after a key or click, without polling. Both fixtures note in the journal whether
 * the form or dialog was visible when a callback ran, which turns a wrong order of adding and
 * closing into a different string. The first fixture keeps one form and shows it again, while the
 * second opens a new dialog each time because a closed one is deleted.
 */
#include "shell/AddGroupSheet.h"

#include "shell/EmojiPickerButton.h"
#include "shell/EmojiPickerView.h"
#include "shell/Popover.h"
#include "support/QtPrinting.h"
#include "support/Waiting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// Gives the child's rectangle in the coordinates of `root`, so widgets with different parents can
// be compared.
QRect placed(const QWidget* child, const QWidget* root) {
    return QRect(child->mapTo(root, QPoint(0, 0)), child->size());
}

// Types `text` one key at a time; QTest::keyClicks knows only ASCII.
void typeInto(QWidget* widget, const QString& text) {
    // Goes by UTF-16 unit, so a character outside the basic plane would arrive as two halves; the
    // texts typed here have none. The key code is unknown because the field takes its input from
    // the event's text.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Compares the whole string, so an emoji with a variation selector does not match the same one
// without it. Gives null when no button has that text.
QAbstractButton* cellFor(QWidget* picker, const QString& emoji) {
    for (QAbstractButton* cell : picker->findChildren<QAbstractButton*>()) {
        if (cell->text() == emoji) {
            return cell;
        }
    }
    return nullptr;
}

// A host that writes down what the form asks of it, and whether the form was still on screen.
class AddGroupSheetTest : public ::testing::Test {
protected:
    // The callbacks read `sheet` when they run, by which time the constructor has assigned it. The
    // add callback marks the entry "(hidden)" if the form has already gone; the dismiss callback
    // is what hides it, so the form depends on its host to disappear.
    AddGroupSheetTest() {
        window.resize(360, 300);
        sheet = new AddGroupSheet(
            [this](const AppGroup& group) {
                journal.append(QStringLiteral("add ") + group.name +
                               (sheet->isVisible() ? QString() : QStringLiteral(" (hidden)")));
                added.append(group);
            },
            [this] {
                journal.append(QStringLiteral("dismiss"));
                sheet->hide();
            },
            {}, &window);
        window.show();
        // A widget gets the keyboard focus only in an active window, so the focus tests need this
        // wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QWidget window;
    // Owned by `window` as its child.
    AddGroupSheet* sheet;
    QStringList journal;
    QList<AppGroup> added;
};

TEST_F(AddGroupSheetTest, LaidOutAsAColumnOfTitleIconFieldAndButtons) {
    EXPECT_EQ(sheet->width(), 300);
    EXPECT_EQ(sheet->title()->text(), QStringLiteral("New Group"));
    EXPECT_EQ(QFontInfo(sheet->title()->font()).pixelSize(), 13);
    EXPECT_EQ(sheet->title()->font().weight(), QFont::DemiBold);
    EXPECT_EQ(sheet->nameField()->placeholderText(), QStringLiteral("Group name"));
    EXPECT_TRUE(sheet->nameField()->text().isEmpty());
    EXPECT_EQ(sheet->nameField()->width(), 200);
    EXPECT_EQ(sheet->cancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(sheet->addButton()->text(), QStringLiteral("Add Group"));
    EXPECT_TRUE(sheet->addButton()->isDefault());
    EXPECT_EQ(sheet->emojiButton()->size(), QSize(56, 56));
    EXPECT_EQ(sheet->form().emoji, QStringLiteral("📁"));

    const QRect title = placed(sheet->title(), sheet);
    const QRect icon = placed(sheet->emojiButton(), sheet);
    const QRect field = placed(sheet->nameField(), sheet);
    const QRect cancel = placed(sheet->cancelButton(), sheet);
    const QRect add = placed(sheet->addButton(), sheet);
    EXPECT_EQ(title.top(), 24);
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1 in the gaps: with a
    // title in rows 24 to 39, an icon starting at row 60 leaves 60 - 39 - 1 = 20 free rows.
    EXPECT_EQ(icon.top() - title.bottom() - 1, 20);
    EXPECT_EQ(field.top() - icon.bottom() - 1, 10);
    EXPECT_EQ(cancel.top() - field.bottom() - 1, 20);
    EXPECT_EQ(sheet->height() - add.bottom() - 1, 24);
    EXPECT_EQ(add.left() - cancel.right() - 1, 12);
    // Everything centred on the column.
    for (const QRect& r : {title, icon, field}) {
        // Integer division can move a centre by one pixel when a width is even, so 149 to 151 all
        // pass for the 300 wide form.
        EXPECT_NEAR(r.center().x(), sheet->width() / 2, 1);
    }
    // The two buttons are centred as a pair, from the left edge of one to the right edge of the
    // other.
    EXPECT_NEAR((cancel.left() + add.right()) / 2, sheet->width() / 2, 1);
}

TEST_F(AddGroupSheetTest, TheNameFieldHasTheKeyboardWhenShown) {
    EXPECT_TRUE(sheet->focused());
    sheet->cancelButton()->setFocus();
    EXPECT_FALSE(sheet->focused());
    // Showing the form again must bring the focus back to the field even though another widget had
    // it last.
    sheet->hide();
    sheet->show();
    EXPECT_TRUE(sheet->focused());
}

TEST_F(AddGroupSheetTest, AddGroupIsEnabledOnlyForANameThatIsNotBlank) {
    // U+3000 is the ideographic space, which is not ASCII but still counts as blank. The empty
    // step at the end follows a valid name, so it shows that the button is switched off again and
    // not just on.
    const struct {
        QString typed;
        bool enabled;
    } steps[] = {
        {QString(), false},
        {QStringLiteral("   "), false},
        {QStringLiteral("\u3000"), false},
        {QStringLiteral(" x "), true},
        {QString(), false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.typed.toStdString());
        // The steps share one field; without clearing it, each text would be appended to the one
        // before.
        sheet->nameField()->clear();
        typeInto(sheet->nameField(), step.typed);
        EXPECT_EQ(sheet->addButton()->isEnabled(), step.enabled);
        EXPECT_EQ(sheet->form().canAdd(), step.enabled);
    }
    // A blank name makes neither the button nor a direct call add anything.
    sheet->nameField()->setText(QStringLiteral("\t"));
    // The disabled button stops the click, but a direct call bypasses it, so addGroup() has to
    // refuse a blank name by itself.
    sheet->addGroup();
    QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    EXPECT_TRUE(journal.isEmpty());
}

// Return is "Add Group" wherever the focus is in the form; with a blank name it does nothing.
TEST_F(AddGroupSheetTest, ReturnAddsTheTrimmedNameThenDismisses) {
    // Tried first on an empty field, then on two blanks with the keypad's Enter, which is a
    // different key code.
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    QTest::keyClicks(sheet->nameField(), QStringLiteral("  "));
    QTest::keyClick(sheet->nameField(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(journal.isEmpty());
    // Return with a modifier is not the default action.
    sheet->nameField()->setText(QStringLiteral("Work"));
    QTest::keyClick(sheet->nameField(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(sheet->nameField(), Qt::Key_Return, Qt::AltModifier);
    EXPECT_TRUE(journal.isEmpty());
    EXPECT_TRUE(sheet->isVisible());

    // Return on the Cancel button must still add the group and not press Cancel, and on the emoji
    // button it must not open the picker instead.
    const struct {
        const char* focus;
        QWidget* widget;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"name field", sheet->nameField(), Qt::Key_Return, {}},
        {"name field, Enter", sheet->nameField(), Qt::Key_Enter, {}},
        {"name field, keypad Enter", sheet->nameField(), Qt::Key_Enter, Qt::KeypadModifier},
        {"Cancel button", sheet->cancelButton(), Qt::Key_Return, {}},
        {"emoji button", sheet->emojiButton(), Qt::Key_Return, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focus);
        journal.clear();
        added.clear();
        // The dismiss callback hid the form in the previous round, and a hidden widget cannot take
        // the focus.
        sheet->show();
        // A tab at the end is trimmed just like the blanks.
        sheet->nameField()->setText(QStringLiteral("  Design Tools \t"));
        c.widget->setFocus();
        QTest::keyClick(c.widget, c.key, c.modifiers);
        // The host still shows the form while it takes the group.
        EXPECT_EQ(journal,
                  (QStringList{QStringLiteral("add Design Tools"), QStringLiteral("dismiss")}));
        ASSERT_EQ(added.size(), 1);
        EXPECT_EQ(added[0].emoji, QStringLiteral("📁"));
    }
}

TEST_F(AddGroupSheetTest, EscapeAndCancelDismissWithoutAGroup) {
    // The actions are stored as functions so that each runs inside the loop, after the form is
    // shown again and filled in.
    const struct {
        const char* how;
        std::function<void()> act;
    } ways[] = {
        {"Escape in the field", [&] { QTest::keyClick(sheet->nameField(), Qt::Key_Escape); }},
        {"Escape on Cancel",
         [&] {
             sheet->cancelButton()->setFocus();
             QTest::keyClick(sheet->cancelButton(), Qt::Key_Escape);
         }},
        {"a click on Cancel", [&] { QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton); }},
        {"Space on Cancel",
         [&] {
             sheet->cancelButton()->setFocus();
             // Space presses the focused button, unlike Return, which adds the group from there.
             QTest::keyClick(sheet->cancelButton(), Qt::Key_Space);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        journal.clear();
        sheet->show();
        // With a valid name in place the group could be added, so a lone "dismiss" proves that the
        // way out was taken and not that the form was incomplete.
        sheet->nameField()->setText(QStringLiteral("Work"));
        way.act();
        EXPECT_EQ(journal, QStringList{QStringLiteral("dismiss")});
        EXPECT_TRUE(added.isEmpty());
    }
}

TEST_F(AddGroupSheetTest, TheEmojiPickedInsideGoesIntoTheGroup) {
    QTest::mouseClick(sheet->emojiButton(), Qt::LeftButton);
    Popover* picker = sheet->emojiButton()->picker();
    ASSERT_TRUE(picker);
    // The cells can be clicked once the popover is on screen, so its exposure is awaited before
    // looking one up.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    QTest::mouseClick(cellFor(picker, QStringLiteral("🗂️")), Qt::LeftButton);
    EXPECT_FALSE(sheet->emojiButton()->showPicker());
    // The emoji is two code points, U+1F5C2 and the variation selector U+FE0F, and both must
    // survive the pick.
    EXPECT_EQ(sheet->form().emoji, QStringLiteral("\U0001F5C2\uFE0F"));
    // The name typed before or after the pick is kept.
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Files"));
    QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].name, QStringLiteral("Files"));
    // Compared as UTF-8, the seven bytes F0 9F 97 82 EF B8 8F, so a lost selector would leave
    // four.
    EXPECT_EQ(added[0].emoji.toUtf8(), QStringLiteral("\U0001F5C2\uFE0F").toUtf8());
}

// The settings window's sheet: modal to its window, closed by either button, and the
// presenter's own handler runs after it has closed.
class AddGroupSheetDialogTest : public ::testing::Test {
protected:
    AddGroupSheetDialogTest() {
        window.resize(640, 420);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Fills `dialog` and `sheet` for the test. It returns void because ASSERT needs that, and it
    // can be called again once the earlier dialog is gone.
    void open() {
        dialog = AddGroupSheet::showSheet(
            &window,
            [this](const AppGroup& group) {
                // The add entry gets "(closed)" if the dialog was no longer visible, and the
                // dismissal gets "(open)" if it still was. Entries without a suffix therefore mean
                // add, close, dismissed, in that order.
                journal.append(
                    QStringLiteral("add ") + group.name +
                    (dialog && dialog->isVisible() ? QString() : QStringLiteral(" (closed)")));
            },
            [this] {
                journal.append(QStringLiteral("dismissed") + (dialog && dialog->isVisible()
                                                                  ? QStringLiteral(" (open)")
                                                                  : QString()));
            });
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        sheet = dialog->findChild<AddGroupSheet*>();
        ASSERT_TRUE(sheet);
    }

    QWidget window;
    // Guarded pointers, since the dialog deletes itself and the form inside it after closing; both
    // then read as null.
    QPointer<QDialog> dialog;
    QPointer<AddGroupSheet> sheet;
    QStringList journal;
};

TEST_F(AddGroupSheetDialogTest, ReturnAddsAndTheDismissHandlerRunsAfter) {
    open();
    EXPECT_EQ(dialog->parentWidget(), &window);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(QApplication::activeModalWidget(), dialog.data());
    // The dialog adds no margin of its own around the form.
    EXPECT_EQ(dialog->size(), sheet->size());
    EXPECT_TRUE(sheet->form().name.isEmpty());
    EXPECT_EQ(sheet->form().emoji, QStringLiteral("📁"));
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    EXPECT_TRUE(sheet->focused());

    // The keys go to whatever has the focus and not to the name field by name, so this also fails
    // if the dialog opens with the focus elsewhere.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" Work "));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(journal, (QStringList{QStringLiteral("add Work"), QStringLiteral("dismissed")}));
    // The modal state ends within the key press itself, while the deletion comes later from the
    // event loop and has to be waited for.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return dialog.isNull(); })) << "a closed sheet is deleted";
}

TEST_F(AddGroupSheetDialogTest, EscapeCancelAndClosingTheWindowAddNothing) {
    const struct {
        const char* how;
        std::function<void()> act;
    } ways[] = {
        {"Escape", [&] { QTest::keyClick(sheet->nameField(), Qt::Key_Escape); }},
        {"Cancel", [&] { QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton); }},
        {"the window's close button", [&] { dialog->close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        journal.clear();
        // Each way needs a fresh dialog; the actions look up `dialog` and `sheet` when run, so
        // they reach the new one.
        open();
        sheet->nameField()->setText(QStringLiteral("Work"));
        way.act();
        // Exactly one entry: a button that closes the dialog must not report the dismissal a
        // second time through the close.
        EXPECT_EQ(journal, QStringList{QStringLiteral("dismissed")});
        EXPECT_TRUE(test::waitUntil([&] { return dialog.isNull(); }));
    }
}

}  // namespace
}  // namespace pellora
