/*
 * Checks the header's widgets inside a complete AppListView, with input going in through the
 * controls and results read from the draft, the store or the controls. An edit goes from a widget
 * to the draft and comes back to the widgets as a refresh; Apply or Return carries the draft to
 * the store. Several tests watch this loop for side effects, such as a refresh that writes a value
 * nobody picked. The fixture's group helps with that by starting with 9 columns and 7 rows, which
 * the pickers don't offer.
 */
#include "settings/GroupIdentityHeader.h"

#include "EditorFixture.h"
#include "settings/AppListView.h"
#include "settings/AppListViewModel.h"
#include "support/QtPrinting.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using test::group;

class GroupIdentityHeaderTest : public test::EditorTest {
protected:
    // The groups are stored before the view is made, because the view is given just an id. The
    // second group shows that the store may hold more than the one being edited.
    GroupIdentityHeaderTest() {
        work = group("Work", {"org.mail", "org.notes"});
        work.popupColumns = 9;
        work.popupMaxRows = 7;
        store().setGroups({work, group("Play", {"org.games"})});
        view = std::make_unique<AppListView>(work.id);
        view->resize(560, 640);
        view->show();
        header = view->header();
    }

    AppListViewModel& editor() { return view->model(); }

    // A copy from before the view existed. Edits don't reach it, so the tests use its id to read
    // the current group from the store.
    AppGroup work;
    std::unique_ptr<AppListView> view;
    // Belongs to the view and is valid as long as the view is. It stays the same object when the
    // view changes to another group.
    GroupIdentityHeader* header = nullptr;
};

TEST_F(GroupIdentityHeaderTest, TypingWritesTheDraftAndTypingBackLeavesNothingToApply) {
    QLineEdit* name = header->nameField();
    EXPECT_EQ(name->text(), "Work");
    EXPECT_FALSE(header->applyButton()->isEnabled());
    name->setFocus();
    // Puts the cursor behind "Work" with nothing selected, so the keys append to the name.
    name->end(false);

    QTest::keyClicks(name, QStringLiteral("  x"));
    // Both spaces are kept: the draft takes the text as typed, without trimming.
    EXPECT_EQ(editor().draft().name, "Work  x");
    // Four letters and three typed characters give 7, so the refresh that follows a key has not
    // moved the cursor.
    EXPECT_EQ(name->cursorPosition(), 7);
    EXPECT_TRUE(header->applyButton()->isEnabled());

    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(name, Qt::Key_Backspace);
    }
    EXPECT_EQ(editor().draft().name, "Work");
    // Apply depends on comparing the draft with the stored group, not on whether something was
    // typed; undoing the edit by hand turns it off again.
    EXPECT_FALSE(header->applyButton()->isEnabled());
    EXPECT_EQ(stored(work.id).name, "Work");
}

TEST_F(GroupIdentityHeaderTest, AStoredValueNoPickerCarriesShowsNoSelectionAndIsKept) {
    header->popupButton()->click();
    // isVisibleTo asks whether the options would show if the header did, so the result doesn't
    // depend on the state of the window around it.
    ASSERT_TRUE(header->popupOptions()->isVisibleTo(header));
    // A combo box index of -1 means no selection. The position, for which the group stores
    // nothing, shows Global at 0 instead.
    EXPECT_EQ(header->columnsPicker()->currentIndex(), -1);
    EXPECT_EQ(header->rowsPicker()->currentIndex(), -1);
    EXPECT_EQ(header->positionPicker()->currentIndex(), 0);

    // Refreshes of other edits, and Apply, leave the 9 columns and 7 rows as they were.
    QTest::keyClicks(header->nameField(), QStringLiteral("!"));
    header->emojiStyleButton()->click();
    header->gridStyleButton()->click();
    EXPECT_EQ(editor().draft().popupColumns, 9);
    EXPECT_EQ(editor().draft().popupMaxRows, 7);
    EXPECT_EQ(editor().draft().iconStyle, GroupIconStyle::grid);
    header->applyButton()->click();
    // Apply writes the whole draft, including the values no picker could show, so they must have
    // survived the refreshes until now.
    EXPECT_EQ(stored(work.id).popupColumns, 9);
    EXPECT_EQ(stored(work.id).popupMaxRows, 7);
    EXPECT_EQ(stored(work.id).name, "Work!");
    EXPECT_EQ(header->columnsPicker()->currentIndex(), -1);
}

TEST_F(GroupIdentityHeaderTest, PickersWriteOnlyWhatTheUserPicks) {
    header->popupButton()->click();
    // Shown values never write: setting an index is what a refresh does.
    header->columnsPicker()->setCurrentIndex(3);
    // setCurrentIndex doesn't emit activated, the signal that a user's choice sends, and the draft
    // is written on that signal alone.
    EXPECT_EQ(editor().draft().popupColumns, 9);

    // The cases run in order on one draft, so "Columns Global" has the 3 from the case before it
    // to clear, and Auto then stores 0 where there was no value.
    const struct {
        const char* what;
        QComboBox* picker;
        int index;
        std::function<bool(const DraftAppearance&)> holds;
    } cases[] = {
        {"Columns 3", header->columnsPicker(), 3,
         [](const DraftAppearance& d) { return d.popupColumns == 3; }},
        {"Columns Global", header->columnsPicker(), 0,
         [](const DraftAppearance& d) { return !d.popupColumns.has_value(); }},
        {"Columns Auto", header->columnsPicker(), 1,
         [](const DraftAppearance& d) { return d.popupColumns == 0; }},
        {"Rows 1", header->rowsPicker(), 2,
         [](const DraftAppearance& d) { return d.popupMaxRows == 1; }},
        {"Position Above Icon", header->positionPicker(), 2,
         [](const DraftAppearance& d) { return d.popupAnchor == PopupAnchor::dockIcon; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The pop-up's pick, as a user's click on the item ends.
        c.picker->setCurrentIndex(c.index);
        // Emitted by hand because moving the index in code leaves it out.
        Q_EMIT c.picker->activated(c.index);
        EXPECT_TRUE(c.holds(editor().draft()));
        // The write causes a refresh, which must come back to the same entry.
        EXPECT_EQ(c.picker->currentIndex(), c.index);
    }

    const bool global = GroupIdentityHeaderModel::globalShowsTitles();
    EXPECT_EQ(header->showsTitlesBox()->isChecked(), global);
    // The first click stores the opposite of the global value. The second returns to the global
    // value, and the override is removed rather than stored as equal to it.
    header->showsTitlesBox()->click();
    EXPECT_EQ(editor().draft().popupShowsTitles, !global);
    header->showsTitlesBox()->click();
    EXPECT_FALSE(editor().draft().popupShowsTitles.has_value());
}

TEST_F(GroupIdentityHeaderTest, TheColourDialogWritesEveryChangeAndResetClearsIt) {
    EXPECT_FALSE(header->resetButton()->isEnabled());
    header->tileColorButton()->click();
    QColorDialog* dialog = header->colorDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // A non-modal dialog leaves the editor usable while it is open, as the reset click further
    // down needs.
    EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
    EXPECT_TRUE(dialog->testOption(QColorDialog::DontUseNativeDialog));
    EXPECT_FALSE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    // Opening shows the standard tile and writes nothing.
    EXPECT_EQ(dialog->currentColor(), QColor(0xC7, 0xC7, 0xC7));
    // Giving the dialog its first colour must not count as a pick, or just opening it would leave
    // something to apply.
    EXPECT_FALSE(editor().draft().iconColor.has_value());

    // Stands for a change inside the open dialog; the draft follows at once, without waiting for
    // it to be accepted.
    dialog->setCurrentColor(QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(editor().draft().iconColor, "#112233");
    dialog->setCurrentColor(QColor(0xC7, 0xC7, 0xC7));
    // The same grey that was shown at the start is now stored, because this time it was picked.
    EXPECT_EQ(editor().draft().iconColor, "#C7C7C7");
    EXPECT_TRUE(header->resetButton()->isEnabled());
    EXPECT_TRUE(header->applyButton()->isEnabled());

    // The dialog is still open here, so this also shows that it doesn't write its colour back
    // after a reset.
    header->resetButton()->click();
    EXPECT_FALSE(editor().draft().iconColor.has_value());
    EXPECT_FALSE(header->resetButton()->isEnabled());
    dialog->reject();
}

TEST_F(GroupIdentityHeaderTest, ReturnAppliesOnlyWhileThereIsSomethingToApply) {
    // Qt runs a window's shortcuts while that window is active, so the test waits for this before
    // it sends Return.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QLineEdit* name = header->nameField();
    name->setFocus();
    // Counts the store's change signals, which shows that one Return leads to one write and that
    // an idle Return leads to none.
    int chains = 0;
    QObject::connect(&store(), &ConfigManager::groupsChanged, [&] { ++chains; });

    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(chains, 0);

    QTest::keyClicks(name, QStringLiteral(" 2"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(chains, 1);
    EXPECT_EQ(stored(work.id).name, "Work 2");
    EXPECT_FALSE(header->applyButton()->isEnabled());

    QTest::keyClicks(name, QStringLiteral("!"));
    // Enter on the number pad is a key of its own with its own modifier, so it needs a check
    // beside Return.
    QTest::keyClick(name, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(chains, 2);
    EXPECT_EQ(stored(work.id).name, "Work 2!");
}

// A dialog over the editor (the colour panel, an alert) keeps Return for itself: the window
// manager may leave the keyboard on the blocked editor, whose shortcuts Qt runs first.
TEST_F(GroupIdentityHeaderTest, ReturnDoesNotApplyWhileADialogBlocksTheEditor) {
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QLineEdit* name = header->nameField();
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral(" 2"));
    int chains = 0;
    QObject::connect(&store(), &ConfigManager::groupsChanged, [&] { ++chains; });

    for (const Qt::WindowModality modality : {Qt::WindowModal, Qt::ApplicationModal}) {
        // As a child of the view, the dialog blocks it even when it is modal to its parent window
        // alone. It is destroyed at the end of each pass, which frees the editor for the next one.
        QDialog dialog(view.get());
        dialog.setWindowModality(modality);
        dialog.show();
        // Being exposed is enough: the keys below are sent straight to the name field, whichever
        // window is active.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClick(name, Qt::Key_Return);
        QTest::keyClick(name, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(chains, 0) << modality;
    }

    // With the dialogs gone the same key applies the name, so the earlier zeros came from the
    // block and the draft was kept meanwhile.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(chains, 1);
    EXPECT_EQ(stored(work.id).name, "Work 2");
}

TEST_F(GroupIdentityHeaderTest, AStandaloneGroupsApplyLeavesItsNoticeAsPlainLines) {
    // The name looks like markup, so a control that read it as rich text would show something
    // else. The last argument makes the group standalone.
    AppGroup copy = group("<b>Copy</b> & co", {"org.mail"}, true);
    store().setGroups({work, copy});
    view->setGroupId(copy.id);
    EXPECT_EQ(header->nameField()->text(), "<b>Copy</b> & co");
    EXPECT_EQ(header->applyButton()->text(), "Apply to Dock");
    EXPECT_TRUE(header->noticeLabels().isEmpty());

    QTest::keyClicks(header->nameField(), QStringLiteral("!"));
    header->applyButton()->click();
    ASSERT_EQ(header->noticeLabels().size(), 3);
    // No copy is reported as running, so the notice is the three-line one, and its parts are
    // expected in separate labels in the same order.
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_EQ(header->noticeLabels()[i]->text(),
                  AppListViewModel::refreshedNotice().split('\n')[i]);
        EXPECT_EQ(header->noticeLabels()[i]->textFormat(), Qt::PlainText);
    }
    // One Apply asks for one icon refresh.
    ASSERT_EQ(standalone->refreshed.size(), 1);

    // Any edit clears it.
    QTest::keyClicks(header->nameField(), QStringLiteral("?"));
    EXPECT_TRUE(header->noticeLabels().isEmpty());
}

TEST_F(GroupIdentityHeaderTest, TheOpenedPopupOptionsOutliveADraftReset) {
    EXPECT_FALSE(header->popupOptions()->isVisibleTo(header));
    header->popupButton()->click();
    EXPECT_TRUE(header->popupExpanded());
    // Gives the reset something to undo; the name returning to "Work" shows that it took effect
    // while the options stayed open.
    QTest::keyClicks(header->nameField(), QStringLiteral("x"));
    editor().resetDraft();
    EXPECT_TRUE(header->popupOptions()->isVisibleTo(header));
    EXPECT_EQ(header->nameField()->text(), "Work");
    // The button toggles, so a second click closes the options that the reset had left open.
    header->popupButton()->click();
    EXPECT_FALSE(header->popupOptions()->isVisibleTo(header));
}

}  // namespace
}  // namespace pellora
