#include "settings/SettingsView.h"

#include "settings/GroupSuggestionService.h"
#include "settings/SettingsSidebarLabel.h"
#include "settings/SettingsViewFixture.h"
#include "settings/SuggestionRow.h"
#include "support/QtPrinting.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using Kind = SettingsSidebarItem::Kind;

class SettingsViewWidgetTest : public test::SettingsViewTest {
protected:
    // Key and focus checks depend on the window being active, which the window system may grant
    // late, so this waits for it. The assertion leaves only this helper when it fails; the calling
    // test goes on.
    void showActive() {
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Presses the middle of the widget and then runs the queued turn, so the page and titles that
    // follow from the click can be checked straight away.
    void click(QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        nextTurn();
    }

    // Matches the whole text of the entry. When none matches, the test is marked as failed and the
    // result is null.
    QAction* action(QMenu& menu, const QString& text) {
        for (QAction* a : menu.actions()) {
            if (a->text() == text) {
                return a;
            }
        }
        ADD_FAILURE() << "no menu entry " << text.toStdString();
        return nullptr;
    }

    // Builds the row's menu without opening it, so no menu loop runs and the store stays as it is.
    // Separators are listed as a dash, which lets a test check the grouping as well as the
    // entries.
    QStringList menuTexts(GroupRow* row) {
        const std::unique_ptr<QMenu> menu = row->makeMenu();
        QStringList texts;
        for (const QAction* a : menu->actions()) {
            texts.append(a->isSeparator() ? QStringLiteral("—") : a->text());
        }
        return texts;
    }

    // Opens the row's context menu as a right click does and, while it is open, chooses
    // `entry` and lets the queued turn run before the menu's loop has returned.
    void chooseFromMenu(GroupRow* row, const QString& entry) {
        bool chosen = false;
        // Sending the event below does not return until the menu closes, so the choice has to be
        // queued beforehand. The timer fires inside the menu's loop, and capturing locals by
        // reference works because this function is still waiting there.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu);
            action(*menu, entry)->trigger();
            // Runs the work the store change queued while the row is still inside its own context
            // menu handler. A row deleted at this point would be gone when the handler resumes.
            dispatch->runMainQueue();
            // Triggering an action from code does not close its menu; without this the menu's loop
            // would not end.
            menu->close();
            chosen = true;
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, row->rect().center(),
                                row->mapToGlobal(row->rect().center()));
        QApplication::sendEvent(row, &event);
        // Fails when the menu never opened or the timer's steps stopped early, which would
        // otherwise look like an entry without effect.
        EXPECT_TRUE(chosen);
    }
};

TEST_F(SettingsViewWidgetTest, TwoColumnsAtTheirMinimumsAndNothingChosen) {
    EXPECT_EQ(view->minimumSize(), QSize(640, 600));
    ASSERT_EQ(view->splitter()->count(), 2);
    EXPECT_EQ(view->splitter()->widget(0)->minimumWidth(), 200);
    EXPECT_EQ(view->page(), nullptr);
    EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("Groups"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Groups"));
    EXPECT_EQ(rowNames(), QStringList({"A", "B", "C"}));
    // The window is not shown in this test, so isVisible() would be false whatever the view did.
    // isVisibleTo() tells whether the section would appear along with the window.
    EXPECT_FALSE(view->suggestedSection()->isVisibleTo(&window));
    EXPECT_FALSE(view->errorLabel()->isVisibleTo(&window));
}

TEST_F(SettingsViewWidgetTest, EachLinkShowsItsPaneUnderItsTitle) {
    showActive();
    const QList<SettingsSidebarLabel*> links = view->links();
    ASSERT_EQ(links.size(), SettingsModel::links().size());
    for (qsizetype i = 0; i < links.size(); ++i) {
        const SettingsModel::Link& link = SettingsModel::links()[i];
        SCOPED_TRACE(link.title.toStdString());
        EXPECT_EQ(links[i]->title(), link.title);
        EXPECT_EQ(links[i]->symbol(), link.symbol);
        click(links[i]);
        ASSERT_TRUE(view->page());
        EXPECT_EQ(view->page()->objectName(), test::StandInPages::paneName(link.kind));
        EXPECT_EQ(view->titleLabel()->text(), link.title);
        EXPECT_EQ(window.windowTitle(), link.title);
        EXPECT_TRUE(links[i]->isSelected());
        // Checks every link and not just the clicked one, so a selection left behind on the
        // previous link is caught.
        for (const SettingsSidebarLabel* other : links) {
            EXPECT_EQ(other->isSelected(), other == links[i]);
        }
    }
    // The same link again keeps its pane.
    const QWidget* shown = view->page();
    click(links.back());
    EXPECT_EQ(view->page(), shown);
    // One pane for each link, although the last link was clicked twice: the repeated click made no
    // new page.
    EXPECT_EQ(standIns.panesMade.size(), links.size());
}

// A row opens the editor of its group by identifier; when that group goes, the detail empties
// instead of showing whatever group takes its place.
TEST_F(SettingsViewWidgetTest, ARowOpensItsGroupsEditorByIdentifier) {
    showActive();
    click(view->groupRows()[2]);
    ASSERT_EQ(standIns.editorsMade, QList<QUuid>({idOf(2)}));
    EXPECT_EQ(view->page()->objectName(), QStringLiteral("editor ") + idOf(2).toString());
    EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("C"));
    EXPECT_EQ(view->subtitleLabel()->text(), QStringLiteral("2 apps"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("C"));

    // Moving the list keeps the open editor, though its group's row changed.
    QWidget* editor = view->page();
    // Moves C from index 2 to index 0, giving C, A, B. An editor tied to the index would now
    // belong to B; the same page pointer shows that it stayed with C.
    view->model().moveGroups({2}, 0);
    nextTurn();
    EXPECT_EQ(view->page(), editor);
    EXPECT_EQ(rowNames(), QStringList({"C", "A", "B"}));
    EXPECT_TRUE(view->groupRows()[0]->isSelected());

    // The editor's own title wins over the stored name.
    editor->setProperty("navigationTitle", QStringLiteral("C draft"));
    // No turn runs between setting these properties and the checks, so the view has to pick up the
    // new title and subtitle at once.
    editor->setProperty("navigationSubtitle", QStringLiteral("3 apps"));
    EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("C draft"));
    EXPECT_EQ(view->subtitleLabel()->text(), QStringLiteral("3 apps"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("C draft"));

    // Taken before the deletion, because afterwards idOf(0) is the identifier of A.
    const QUuid c = idOf(0);
    chooseFromMenu(view->groupRows()[0], QStringLiteral("Delete"));
    nextTurn();
    EXPECT_EQ(names(), QStringList({"A", "B"}));
    // The model still holds the identifier of the deleted group. With no group to match it, the
    // page is empty, the title falls back and no row is selected.
    EXPECT_EQ(view->model().sidebarItem(), SettingsSidebarItem::group(c));
    EXPECT_EQ(view->page(), nullptr);
    EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("Groups"));
    // One editor in the whole test: neither the move nor the deletion made another, so A's editor
    // was not opened in C's place.
    EXPECT_EQ(standIns.editorsMade, QList<QUuid>({c}));
    for (const GroupRow* row : view->groupRows()) {
        EXPECT_FALSE(row->isSelected());
    }
}

// The menu's delete and pin change the store inside the menu's own loop, and the queued turn
// runs there too: the row running the menu stays until its loop has returned.
TEST_F(SettingsViewWidgetTest, AStoreChangeFromARowsMenuRebuildsTheRowsAfterIt) {
    showActive();
    QPointer<GroupRow> row = view->groupRows()[1];
    EXPECT_EQ(menuTexts(row), QStringList({"Pin", "—", "Delete"}));

    chooseFromMenu(row, QStringLiteral("Pin"));
    EXPECT_TRUE(store().groups()[1].isPinned);
    // The queue already ran once inside the menu. This turn comes after the menu's loop has ended
    // and also sends the deferred deletions, after which the old row is gone.
    nextTurn();
    EXPECT_FALSE(row);
    ASSERT_EQ(rowNames(), QStringList({"A", "B", "C"}));
    EXPECT_EQ(menuTexts(view->groupRows()[1]), QStringList({"Unpin", "—", "Delete"}));

    row = view->groupRows()[1];
    chooseFromMenu(row, QStringLiteral("Delete"));
    EXPECT_EQ(names(), QStringList({"A", "C"}));
    nextTurn();
    EXPECT_FALSE(row);
    EXPECT_EQ(rowNames(), QStringList({"A", "C"}));
}

// Delete and Backspace delete the chosen group while the groups list has the focus, and never
// while a text field of the detail has it.
TEST_F(SettingsViewWidgetTest, DeleteAndBackspaceOnlyWhileTheGroupsListHasTheFocus) {
    showActive();
    for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        SCOPED_TRACE(key);
        // Starts each key from the same three groups, since the pass before it deleted B.
        store().setGroups({test::group("A"), test::group("B"), test::group("C")});
        nextTurn();
        click(view->links()[0]);
        auto* field = view->page()->findChild<QLineEdit*>();
        ASSERT_TRUE(field);
        // Chooses B in the model but runs no turn, so the link's pane and its text field are still
        // there. A key that leaked from the field to the list would now have a group to delete.
        view->model().setSidebarItem(SettingsSidebarItem::group(idOf(1)));
        field->setFocus();
        field->setText(QStringLiteral("typed"));
        QTest::keyClick(field, key);
        EXPECT_EQ(names(), QStringList({"A", "B", "C"}));

        click(view->groupRows()[1]);
        EXPECT_TRUE(view->groupsList()->hasFocus());
        QTest::keyClick(view->groupsList(), key);
        EXPECT_EQ(names(), QStringList({"A", "C"}));
        nextTurn();
        // With B deleted from A, B, C, the choice goes to A, the group before it, and not to C,
        // which took over its index.
        EXPECT_EQ(view->model().sidebarItem(), SettingsSidebarItem::group(idOf(0)));
        EXPECT_TRUE(view->groupRows()[0]->isSelected());
        EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("A"));
    }
}

TEST_F(SettingsViewWidgetTest, UpAndDownWalkTheLinksAndGroupsAsOneList) {
    showActive();
    // The last link before the groups. Clicking it gives the focus to the groups list, which
    // handles the arrow keys for links and groups alike.
    click(view->links()[5]);
    EXPECT_TRUE(view->groupsList()->hasFocus());
    QTest::keyClick(view->groupsList(), Qt::Key_Down);
    EXPECT_EQ(view->model().sidebarItem(), SettingsSidebarItem::group(idOf(0)));
    // The first Up goes from A back to the link clicked above, the second to the updates pane
    // before it.
    QTest::keyClick(view->groupsList(), Qt::Key_Up);
    QTest::keyClick(view->groupsList(), Qt::Key_Up);
    EXPECT_EQ(view->model().sidebarItem(), SettingsSidebarItem::pane(Kind::updates));
    view->model().setSidebarItem(SettingsSidebarItem::group(idOf(2)));
    // C is the last entry, so Down stays there and does not wrap round to the links.
    QTest::keyClick(view->groupsList(), Qt::Key_Down);
    EXPECT_EQ(view->model().sidebarItem(), SettingsSidebarItem::group(idOf(2)));
    nextTurn();
    EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("C"));
}

// A row dropped inside the list lands where it was let go: before the row under the pointer's
// upper half, after its lower half.
TEST_F(SettingsViewWidgetTest, ARowDragMovesTheGroup) {
    showActive();
    struct Case {
        int from;
        int ontoRow;
        bool lowerHalf;
        QStringList result;
    };
    // In the first case A is let go on the lower half of C and lands after it: B, C, A. In the
    // second C goes on the upper half of A and lands before it: C, A, B. The last case drops B on
    // itself and keeps the order.
    const QList<Case> cases{
        {0, 2, true, {"B", "C", "A"}},
        {2, 0, false, {"C", "A", "B"}},
        {0, 1, true, {"B", "A", "C"}},
        {1, 1, false, {"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        store().setGroups({test::group("A"), test::group("B"), test::group("C")});
        nextTurn();
        // The events hold only a plain pointer to this data, so it has to outlive both of them.
        const std::unique_ptr<QMimeData> data = view->groupRows()[c.from]->dragData();
        const QRect onto = view->groupRows()[c.ontoRow]->geometry();
        // Two pixels inside the row's top or bottom edge, which is clearly within the half that
        // the case names.
        const QPointF at(onto.center().x(), c.lowerHalf ? onto.bottom() - 2 : onto.top() + 2);
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(view->groupsList(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(view->groupsList(), &drop);
        EXPECT_EQ(names(), c.result) << c.from << " onto " << c.ontoRow;
        nextTurn();
        EXPECT_EQ(rowNames(), c.result);
    }

    // A drag made before the list changed moves nothing.
    const std::unique_ptr<QMimeData> stale = view->groupRows()[0]->dragData();
    // Removes the very group the drag was made for, with no turn before the drop, so the list has
    // to notice by itself that the drag is out of date.
    view->model().deleteGroups({0});
    QDropEvent drop(QPointF(10, 10), Qt::MoveAction, stale.get(), Qt::LeftButton, {});
    QApplication::sendEvent(view->groupsList(), &drop);
    EXPECT_FALSE(drop.isAccepted());
}

TEST_F(SettingsViewWidgetTest, TheSheetAddsTheGroupLastAndItIsChosenAfterItClosed) {
    showActive();
    click(view->links()[1]);
    // Kept to show that adding a group at the end leaves the shortcuts of the groups before it
    // unchanged.
    const ConfigManager::Shortcuts shortcuts = store().groupShortcuts();
    view->addButton()->click();
    QDialog* sheet = view->addGroupSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(standIns.sheetParent, &window);
    EXPECT_EQ(standIns.sheetName, QString());
    EXPECT_EQ(standIns.sheetEmoji, QStringLiteral("📁"));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(view->model().showAddGroup());
    // A second click while the sheet is open keeps the same sheet and does not stack another one
    // on it.
    view->addButton()->click();
    EXPECT_EQ(view->addGroupSheet(), sheet);

    const AppGroup added = AppGroup::created(QStringLiteral("New & Co"), QStringLiteral("📁"));
    standIns.onAdd(added);
    sheet->accept();
    EXPECT_EQ(names(), QStringList({"A", "B", "C", "New & Co"}));
    EXPECT_EQ(store().groupShortcuts(), shortcuts);
    // The group is in the store already, but the pane chosen before the sheet opened stays chosen
    // until the queued work has run.
    EXPECT_EQ(view->model().sidebarItem(), SettingsSidebarItem::pane(Kind::popup));
    // Two turns, so that work queued during the first one is carried out as well.
    nextTurn();
    nextTurn();
    EXPECT_EQ(view->model().sidebarItem(), SettingsSidebarItem::group(added.id));
    EXPECT_EQ(rowNames().back(), QStringLiteral("New & Co"));
    EXPECT_TRUE(view->groupRows().back()->isSelected());
    EXPECT_EQ(standIns.editorsMade, QList<QUuid>({added.id}));
    EXPECT_EQ(view->subtitleLabel()->text(), QStringLiteral("0 apps"));
    EXPECT_FALSE(view->addGroupSheet());

    // Cancelling goes through the same closing steps without the callback: still four groups, and
    // the earlier choice stays.
    view->addButton()->click();
    view->addGroupSheet()->reject();
    nextTurn();
    nextTurn();
    EXPECT_EQ(names().size(), 4);
    EXPECT_EQ(view->model().sidebarItem(), SettingsSidebarItem::group(added.id));
}

TEST_F(SettingsViewWidgetTest, WithoutGroupsOnlyTheHeaderRowAndTheLinksWork) {
    store().setGroups({});
    nextTurn();
    EXPECT_TRUE(view->groupRows().isEmpty());
    // Looks in the widget tree as well as in the view's own list, so a row dropped from the list
    // but never deleted would be found.
    EXPECT_EQ(view->groupsList()->findChildren<GroupRow*>().size(), 0);
    EXPECT_EQ(view->addButton()->toolTip(), QStringLiteral("Add Group"));
    click(view->links()[5]);
    EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("Backup"));

    store().setGroups({test::group("Empty")});
    nextTurn();
    ASSERT_EQ(view->groupRows().size(), 1);
    QStringList texts;
    for (const QLabel* label : view->groupRows()[0]->findChildren<QLabel*>()) {
        texts.append(label->text());
        // Plain text keeps a group name that contains markup from being rendered as such.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(texts, QStringList({"⭐", "Empty", "0"}));
}

// Accepting a suggestion from its own row rebuilds the sidebar on the next turn; the section
// leaves with its last suggestion.
TEST_F(SettingsViewWidgetTest, SuggestionsAndTheErrorTextShowOnlyWhileThereAreAny) {
    showActive();
    GroupSuggestionService::shared().setSuggestions(
        {{QUuid::createUuid(), QStringLiteral("Play"), QStringLiteral("🎮"), {}}});
    // The tags are there on purpose: the label must be plain text, so they appear as typed and not
    // as bold.
    GroupSuggestionService::shared().setErrorMessage(QStringLiteral("<b>No</b> suggestions"));
    nextTurn();
    EXPECT_TRUE(view->suggestedSection()->isVisible());
    EXPECT_TRUE(view->errorLabel()->isVisible());
    EXPECT_EQ(view->errorLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(view->errorLabel()->wordWrap());

    QPointer<SuggestionRow> row = view->suggestedSection()->findChild<SuggestionRow*>();
    ASSERT_TRUE(row);
    row->addButton()->click();
    // The row is still alive right after the click, because its own button is what set off the
    // change. It goes only on the next turn, though the store has the new group already.
    EXPECT_TRUE(row);
    EXPECT_EQ(names(), QStringList({"A", "B", "C", "Play"}));
    nextTurn();
    EXPECT_FALSE(row);
    EXPECT_FALSE(view->suggestedSection()->isVisible());
    EXPECT_EQ(rowNames(), QStringList({"A", "B", "C", "Play"}));
}

}  // namespace
}  // namespace pellora
