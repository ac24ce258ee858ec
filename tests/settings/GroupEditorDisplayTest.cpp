/*
 * Drives the group editor with pointer and keyboard input from xdotool and follows each gesture
 * through to the rows, the draft and the store. The tests open the editor on a group of three
 * applications, aim at widgets by global coordinates and then poll for the expected state, since
 * input sent by another process arrives through the window system at its own pace. Edits gather in
 * the editor's draft and reach the store with Return or Apply, so the tests compare what is shown
 * with what is stored. Screenshots are taken at the main stages.
 */
#include "settings/AppListView.h"

#include "settings/AppListViewModel.h"
#include "settings/AppRow.h"
#include "settings/GroupIdentityHeader.h"
#include "store/ConfigManager.h"
#include "support/InstalledApplications.h"
#include "support/QtPrinting.h"
#include "support/TestContext.h"
#include "support/Waiting.h"
#include "support/Xdotool.h"

#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using test::xdotool;

// The group editor in a window of its own on a real display under openbox, on the program's
// real services in a temporary home, driven by xdotool.
class GroupEditorDisplayTest : public test::ContextTest {
protected:
    // Writes a desktop entry for each name and gives the stored item the same id without the
    // suffix, so org.pellora.test.EditorHelp.desktop and the item for Help name one application.
    // Exec=false names a command that just exits, so a stray launch would open nothing.
    GroupEditorDisplayTest() {
        QList<AppItem> items;
        for (const char* name : {"Terminal", "Calculator", "Help"}) {
            const QString id = QStringLiteral("org.pellora.test.Editor%1").arg(name);
            test::writeDesktopEntry(
                home.dataHome() + QStringLiteral("/applications"), id + QStringLiteral(".desktop"),
                {QStringLiteral("Type=Application"),
                 QStringLiteral("Name=") + QString::fromUtf8(name),
                 QStringLiteral("Icon=utilities-terminal"), QStringLiteral("Exec=false")});
            items.append({QString::fromUtf8(name), id});
        }
        group = AppGroup::created(QStringLiteral("Work"), QStringLiteral("\U0001F4BC"), items);
        ConfigManager::shared().setGroups({group});
    }

    // Creates the window and waits until it is active, because keys sent by xdotool go to the
    // window that has the focus. The function returns void, as the ASSERT macros require.
    void showEditor() {
        editor = std::make_unique<AppListView>(group.id);
        editor->setWindowTitle(QStringLiteral("Pellora editor"));
        editor->resize(560, 620);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
        ASSERT_EQ(editor->rows().size(), 3);
    }

    // With an empty store, value(0) gives a default group instead of reading out of range, so a
    // poll on it just keeps waiting.
    AppGroup stored() const { return ConfigManager::shared().groups().value(0); }

    // The condition is never met, so waitUntil spends its whole 250 ms. The grab takes in the
    // screen rather than the editor window alone, which also shows what lies over or beside it.
    static void screenshot(const QString& name) {
        // What changed last reaches the server with the next paints.
        test::waitUntil([] { return false; }, 250);
        QDir().mkpath(QStringLiteral(PELLORA_SCREENSHOTS_DIR));
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        EXPECT_TRUE(shot.save(QStringLiteral(PELLORA_SCREENSHOTS_DIR "/") + name));
    }

    // With --sync, xdotool returns once the pointer has moved, so a press sent next lands on the
    // point.
    static bool pointAt(const QPoint& point) {
        return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                        QString::number(point.x()), QString::number(point.y())});
    }
    // The button is not pressed if the pointer could not be moved, which keeps a click from
    // landing on some other widget.
    static bool clickOn(const QWidget* widget) {
        return pointAt(widget->mapToGlobal(widget->rect().center())) &&
               xdotool({QStringLiteral("click"), QStringLiteral("1")});
    }

    AppGroup group;
    // Null until showEditor runs. As a member of the derived fixture it is destroyed before the
    // base fixture's services and home.
    std::unique_ptr<AppListView> editor;
};

TEST_F(GroupEditorDisplayTest, ATypedNameAndReturnARemoveAndApply) {
    showEditor();
    screenshot(QStringLiteral("group-editor.png"));

    ASSERT_TRUE(clickOn(editor->header()->nameField()));
    // Keys sent before the focus has arrived would miss the field.
    ASSERT_TRUE(test::waitUntil([&] { return editor->header()->nameField()->hasFocus(); }));
    // Selecting the old name makes the typed text replace it; otherwise "Work" would stay in the
    // field beside the new text.
    ASSERT_TRUE(xdotool(
        {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                         QStringLiteral("Tools & <b>")}));
    // The typed name is in the draft at this point; Return is what carries it to the store, which
    // leaves the two equal and turns Apply off again.
    ASSERT_TRUE(test::waitUntil([&] { return editor->title() == "Tools & <b>"; }));
    EXPECT_TRUE(editor->header()->applyButton()->isEnabled());
    screenshot(QStringLiteral("group-editor-typed.png"));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(test::waitUntil([&] { return stored().name == "Tools & <b>"; }));
    EXPECT_FALSE(editor->header()->applyButton()->isEnabled());

    // The second row's own remove button; the rows come back one fewer on a later turn.
    ASSERT_TRUE(clickOn(editor->rows()[1]->removeButton()));
    ASSERT_TRUE(test::waitUntil([&] { return editor->rows().size() == 2; }));
    EXPECT_EQ(editor->rows()[1]->app().name, "Help");
    // Removing a row changes the draft alone: two rows are shown while three applications stay
    // stored until Apply.
    EXPECT_EQ(stored().apps.size(), 3);
    screenshot(QStringLiteral("group-editor-removed.png"));

    ASSERT_TRUE(clickOn(editor->header()->applyButton()));
    ASSERT_TRUE(test::waitUntil([&] { return stored().apps.size() == 2; }));
    EXPECT_EQ(stored().apps[1].name, "Help");
    EXPECT_FALSE(editor->header()->applyButton()->isEnabled());

    ASSERT_TRUE(clickOn(editor->header()->popupButton()));
    ASSERT_TRUE(test::waitUntil([&] { return editor->header()->popupOptions()->isVisible(); }));
    screenshot(QStringLiteral("group-editor-popup.png"));
}

// A row dragged by the pointer below the others moves to the end, and never lights the list up
// as a drop from elsewhere would.
TEST_F(GroupEditorDisplayTest, ARowDraggedBelowTheOthersMovesToTheEnd) {
    showEditor();
    // Remembers a highlight seen at any change during the gesture, since one that came and went
    // would be gone by the final check.
    bool lit = false;
    QObject::connect(&editor->model(), &AppListViewModel::changed,
                     [&] { lit = lit || editor->model().isDropTargeted(); });
    QWidget* viewport = editor->list()->viewport();
    // Item rectangles are in viewport coordinates, so the points are mapped to the screen through
    // the viewport and not through the list.
    const QRect first = editor->list()->visualItemRect(editor->list()->item(0));
    const QPoint start = viewport->mapToGlobal(first.center() - QPoint(first.width() / 4, 0));
    // Ends 40 pixels above the viewport's lower edge: still inside the list, but past the rows.
    const QPoint end = viewport->mapToGlobal(QPoint(first.center().x(), viewport->height() - 40));

    // The drag runs its own event loop inside this process from the first move on, so the whole
    // gesture is one xdotool run that this test does not wait for.
    ASSERT_TRUE(pointAt(start));
    QStringList gesture{QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int step = 1; step <= 12; ++step) {
        // The path is cut into twelve equal moves, so the list sees the pointer travel and not
        // jump. Over 240 pixels, step 3 lies 60 from the start and step 12 lands on the end point.
        const QPoint at = start + (end - start) * step / 12;
        gesture << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove")
                << QString::number(at.x()) << QString::number(at.y());
    }
    gesture << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mouseup")
            << QStringLiteral("1");
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), gesture);
    ASSERT_TRUE(tool.waitForStarted(5000));
    // The size is tested first, so index 2 is read only when a third row exists, even if the list
    // is being rebuilt.
    ASSERT_TRUE(test::waitUntil(
        [&] { return editor->rows().size() == 3 && editor->rows()[2]->app().name == "Terminal"; },
        10000));
    EXPECT_EQ(editor->rows()[0]->app().name, "Calculator");
    EXPECT_FALSE(lit);
    EXPECT_TRUE(editor->header()->applyButton()->isEnabled());
    // The new order is in the draft alone; the store still begins with Terminal.
    EXPECT_EQ(stored().apps[0].name, "Terminal");
    screenshot(QStringLiteral("group-editor-moved.png"));
    // Lets xdotool end by itself, because a QProcess destroyed while its program runs kills it.
    tool.waitForFinished(5000);
}

// A real drag between two programs: the small drag-source program carries desktop entries to
// the list.
TEST_F(GroupEditorDisplayTest, EntriesDraggedFromAnotherProgramBecomeRows) {
    const QString folder = home.path(QStringLiteral("Downloads"));
    QStringList entries;
    // The name is the part of the id after the last dot, so org.example.Dropped1 is called
    // Dropped1.
    for (const char* id : {"org.example.Dropped1", "org.example.Dropped2"}) {
        entries.append(test::writeDesktopEntry(
            folder, QString::fromLatin1(id) + QStringLiteral(".desktop"),
            {QStringLiteral("Type=Application"),
             QStringLiteral("Name=") + QString::fromLatin1(id).section('.', -1),
             QStringLiteral("Exec=false")}));
    }
    // And Debian's own entry for xterm, which no one here wrote.
    entries.append(QStringLiteral("/usr/share/applications/debian-xterm.desktop"));
    showEditor();
    // The press further down goes to whichever window lies at the source's point, so the editor
    // must not cover it.
    editor->move(260, 40);
    QProcess source;
    source.start(test::testProgram(QStringLiteral("drag-source")), entries);
    ASSERT_TRUE(source.waitForStarted(5000));
    QByteArray output;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // Output can arrive in pieces, so it is collected until a newline shows that the first
            // line is complete.
            output += source.readAllStandardOutput();
            return output.contains('\n');
        },
        15000));
    // The line holds a word and two numbers, the screen position to press on; a different number
    // of parts stops the test before they are read.
    const QList<QByteArray> ready = output.trimmed().split(' ');
    ASSERT_EQ(ready.size(), 3) << output.constData();
    const QPoint start(ready[1].toInt(), ready[2].toInt());
    QWidget* list = editor->list()->viewport();
    const QPoint end = list->mapToGlobal(list->rect().center());

    ASSERT_TRUE(pointAt(start));
    ASSERT_TRUE(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    // The other program runs this drag, so the test can send the moves one by one. The 40 ms wait
    // between them lets the editor handle the drag events it receives.
    for (int step = 1; step <= 12; ++step) {
        pointAt(start + (end - start) * step / 12);
        test::waitUntil([] { return false; }, 40);
    }
    // The button is released after the list has reported itself as a drop target; an earlier
    // release could come before the editor had seen the drag.
    ASSERT_TRUE(test::waitUntil([&] { return editor->model().isDropTargeted(); }, 5000));
    screenshot(QStringLiteral("group-editor-drag.png"));
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));

    // Three rows from the fixture and three dropped files make six. The new ones follow the old in
    // the order they were handed to the source.
    ASSERT_TRUE(test::waitUntil([&] { return editor->rows().size() == 6; }, 10000));
    EXPECT_EQ(editor->rows()[3]->app().bundleID, "org.example.Dropped1");
    EXPECT_EQ(editor->rows()[4]->app().bundleID, "org.example.Dropped2");
    // The id is the file name without its folder and .desktop, while the name comes from inside
    // the entry.
    EXPECT_EQ(editor->rows()[5]->app().bundleID, "debian-xterm");
    EXPECT_EQ(editor->rows()[5]->app().name, "XTerm");
    EXPECT_FALSE(editor->model().isDropTargeted());
    // The source reports the drop on its own output, which shows that the drag has ended on its
    // side too.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            output += source.readAllStandardOutput();
            return output.contains("dropped");
        },
        5000));
    screenshot(QStringLiteral("group-editor-dropped.png"));
    source.kill();
    source.waitForFinished();
}

}  // namespace
}  // namespace pellora
