/*
 * Drives the settings window through real pointer and key input from xdotool and compares what it
 * shows with what the stores hold. The fixture seeds the groups Work, Play and Tools before a
 * window exists; open() must come before view(), row() or openPane(), which look inside that
 * window. Input arrives by way of the X server, so a test sends it and then waits for the effect
 * before the next step. Menus, dialogs, alerts and row drags run nested event loops, so the input
 * for them is set up beforehand, on a timer or in a separate process. Group rows are made again
 * after a change, so a row is looked up anew instead of being kept.
 */
#include "settings/BackupSettingsView.h"
#include "settings/GroupRow.h"
#include "settings/KeyboardShortcutsSettingsView.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsPages.h"
#include "settings/SettingsScene.h"
#include "settings/SettingsSidebarLabel.h"
#include "settings/SettingsView.h"
#include "settings/SiriPhraseRow.h"
#include "settings/SiriSettingsView.h"

#include "shell/AddGroupSheet.h"
#include "shell/GlobalHotkeyManager.h"
#include "shell/GroupsBackup.h"
#include "shell/SettingsWindow.h"
#include "store/ConfigManager.h"
#include "store/SharedDefaults.h"
#include "store/ThemeManager.h"
#include "support/QtPrinting.h"
#include "support/TestContext.h"
#include "support/Waiting.h"
#include "support/Xdotool.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <vector>

namespace pellora {
namespace {

// Acts on windows that run their own event loop (a file dialog, an alert): each step runs once
// its condition holds, in order, from a timer that keeps turning inside that loop. A step that
// does not come to hold closes the dialog, so the test fails instead of hanging.
class ModalSteps {
public:
    // The clock starts here and not at the first step, so time spent before the dialog opens
    // counts towards the first step's 15 seconds. The connection captures this and ends with
    // timer_, which is a member, so no poll can reach a destroyed object.
    ModalSteps() {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
        waited_.start();
    }

    // Add steps before the click that opens the dialog, and not from inside an action: push_back
    // may move the vector's elements while poll() is still running a function stored in one of
    // them.
    void then(const char* name, std::function<bool()> ready, std::function<void()> act) {
        steps_.push_back({name, std::move(ready), std::move(act)});
    }

    // Turns true just before the last action runs, since poll() advances the index first. A
    // sequence that must see its dialog gone therefore ends with a step that waits for that and
    // has an empty action.
    bool done() const { return next_ == steps_.size(); }
    // The step that never came to hold, if one did not.
    const QString& failure() const { return failure_; }

private:
    // The name is kept as a bare pointer, so it has to outlive the steps, as a string literal
    // does. It must not be empty either, because failure() tells a failure by a non-empty name.
    struct Step {
        const char* name;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    // Runs at most one step per tick, so the window gets turns of its event loop between an action
    // and the next condition. After a failure or the last step the ticks do nothing.
    void poll() {
        if (done() || !failure_.isEmpty()) {
            return;
        }
        Step& step = steps_[next_];
        if (step.ready()) {
            // The index and the clock move on before the action, so the time the action takes is
            // charged to the following step, whose 15 seconds start here.
            ++next_;
            waited_.restart();
            step.act();
        } else if (waited_.elapsed() > 15000) {
            // Recording the name also stops further polling. Closing the modal widget ends its
            // nested loop, which lets the test body go on and report the name.
            failure_ = QString::fromLatin1(step.name);
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
            }
        }
    }

    std::vector<Step> steps_;
    // Index of the first step that has not run; equal to the number of steps once all have.
    size_t next_ = 0;
    QString failure_;
    QTimer timer_;
    // Time since the last step ran, or since construction while none has.
    QElapsedTimer waited_;
};

// Starts xdotool without waiting for it: for use inside another loop.
void xdotoolLater(const QStringList& arguments) {
    // Actions run on the thread that also serves the dialog, so the dialog can react only after
    // they return; waiting here would hold it up. The result is not checked: if xdotool does not
    // start, the next step's condition times out and names the place.
    QProcess::startDetached(QStringLiteral("xdotool"), arguments);
}

// Move and click go into one xdotool run, so the click cannot overtake the move. QPoint(40, 60)
// gives "mousemove 40 60 click 1", one list entry per word.
QStringList clickAt(QPoint global) {
    return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
            QStringLiteral("click"), QStringLiteral("1")};
}

// The text stays a single argument, so blanks, ampersands and angle brackets reach xdotool
// unchanged; pointer() would split it at the blanks. The delay is 20 milliseconds between
// keystrokes.
QStringList typing(const QString& text) {
    return {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text};
}

// The name is an X key name in its exact spelling, such as "Return", "Escape" or "BackSpace".
QStringList key(const char* name) {
    return {QStringLiteral("key"), QString::fromLatin1(name)};
}

// The settings window as the program makes it, on a real X server with a window manager, the
// real panes and services in a temporary home, driven by the pointer and the keyboard.
class SettingsWindowDisplayTest : public test::ContextTest {
protected:
    // Everything the window reads is put in place before a test calls open(), so its first layout
    // already has the three groups in the order Work, Play, Tools.
    SettingsWindowDisplayTest() {
        QList<AppGroup> groups;
        for (const char* name : {"Work", "Play", "Tools"}) {
            groups.append(AppGroup::created(QString::fromLatin1(name), QStringLiteral("⭐")));
        }
        // Only Work gets apps. The tests rely on the two of them for the subtitle "2 apps" and the
        // sidebar count "2".
        groups[0].apps = {{QStringLiteral("XTerm"), QStringLiteral("xterm")},
                          {QStringLiteral("XClock"), QStringLiteral("xclock")}};
        ConfigManager::shared().setGroups(groups);
        ThemeManager::shared();
        installSettingsScene();
        // Saving an image does not create its folder, and screenshot() fails the test when a save
        // fails.
        QDir().mkpath(QStringLiteral(PELLORA_SCREENSHOTS_DIR));
    }

    // The test owns the window. If it is already gone, the QPointer holds null and the delete does
    // nothing.
    ~SettingsWindowDisplayTest() override { delete window.data(); }

    // Searches the window's children on each call, so the window must exist; open() checks that
    // both are there.
    SettingsView* view() const { return window->findChild<SettingsView*>(); }

    // Reads the order from the store and not from the sidebar, whose rows may follow a turn later.
    static QStringList names() {
        QStringList list;
        for (const AppGroup& g : ConfigManager::shared().groups()) {
            list.append(g.name);
        }
        return list;
    }

    // Gives "x y" in global coordinates, ready to be appended to "mousemove " for pointer(). The
    // position is taken at the time of the call, so call it after the layout has settled.
    static QString at(const QWidget* widget, QPoint point) {
        const QPoint global = widget->mapToGlobal(point);
        return QStringLiteral("%1 %2").arg(global.x()).arg(global.y());
    }

    // Joins the steps into one xdotool run, split at blanks: {"mousemove 40 60", "click 1"}
    // becomes mousemove, 40, 60, click, 1. An argument that itself holds a blank cannot go through
    // here.
    static bool pointer(const QStringList& steps) {
        QStringList arguments;
        for (const QString& step : steps) {
            arguments.append(step.split(QLatin1Char(' ')));
        }
        return test::xdotool(arguments);
    }

    // Aims at the widget's centre, so the widget must be non-null, laid out and uncovered there.
    // Button 1 is the left one, 3 the right. Whether the widget reacted is not checked here;
    // callers wait for the effect.
    static bool clickOn(const QWidget* widget, int button = 1) {
        return pointer({QStringLiteral("mousemove ") + at(widget, widget->rect().center()),
                        QStringLiteral("click %1").arg(button)});
    }

    // Waits until the header label and the window title both show the text. Tests use it after a
    // click as the sign that the choice has taken effect.
    bool titled(const QString& title) {
        return test::waitUntil(
            [&] { return view()->titleLabel()->text() == title && window->windowTitle() == title; },
            10000);
    }

    void screenshot(const QString& name) {
        // The hover fill eases out first.
        QTest::qWait(250);
        // A fatal assertion in a helper leaves only the helper: a failed save marks the test as
        // failed, but the calling test goes on.
        ASSERT_TRUE(window->grab().save(QStringLiteral(PELLORA_SCREENSHOTS_DIR "/settings-") +
                                        name + QStringLiteral(".png")));
    }

    // Gives the first row with this name, or null when there is none. Rows are replaced when the
    // groups change, so call this again after a change instead of holding the pointer.
    GroupRow* row(const QString& name) const {
        for (GroupRow* r : view()->groupRows()) {
            if (r->group().name == name) {
                return r;
            }
        }
        return nullptr;
    }

    // Opens the pane of the link with this title as a user does, and gives the pane.
    template <class Pane>
    Pane* openPane(const QString& title) {
        // Gives null if no link has the title, if the click or the title wait fails, or if the
        // page shown is of a type other than Pane. Callers assert on the pointer, which covers all
        // of these.
        for (SettingsSidebarLabel* link : view()->links()) {
            if (link->title() == title && clickOn(link) && titled(title)) {
                return qobject_cast<Pane*>(view()->page());
            }
        }
        return nullptr;
    }

    // Waiting for exposure matters because xdotool clicks at screen positions: before the window
    // is mapped, a click would land on whatever else is there.
    void open() {
        window = SettingsWindowRegistry::shared().showOrRaise();
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(view());
    }

    // A QPointer, so it turns null by itself if the window is deleted elsewhere, and the
    // destructor cannot delete it twice.
    QPointer<QWidget> window;
};

TEST_F(SettingsWindowDisplayTest, OpensAt680By640AndEveryLinkShowsItsPane) {
    open();
    EXPECT_EQ(window->size(), QSize(680, 640));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Groups"));
    // Asking again while the window is open has to give the same window, not a second one.
    EXPECT_EQ(SettingsWindowRegistry::shared().showOrRaise(), window.data());
    screenshot(QStringLiteral("nothing-chosen"));

    for (SettingsSidebarLabel* link : view()->links()) {
        SCOPED_TRACE(link->title().toStdString());
        ASSERT_TRUE(clickOn(link));
        ASSERT_TRUE(titled(link->title()));
        EXPECT_TRUE(link->isSelected());
        ASSERT_NE(view()->page(), nullptr);
        EXPECT_TRUE(view()->page()->isVisible());
        // Being visible is not enough: a page that was never given the room of the pane would
        // still pass that check. More than 400 of the window's 640 pixels shows it was laid out.
        EXPECT_GT(view()->page()->height(), 400);
        // The title becomes the file name: "Keyboard Shortcuts" is saved as
        // settings-keyboard-shortcuts.png.
        screenshot(link->title().toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
    }

    ASSERT_TRUE(clickOn(row(QStringLiteral("Work"))));
    ASSERT_TRUE(titled(QStringLiteral("Work")));
    EXPECT_EQ(view()->subtitleLabel()->text(), QStringLiteral("2 apps"));
    screenshot(QStringLiteral("group"));
}

// Delete from the keyboard and Pin from the row's menu, each as a user does it; the rows are
// made again after each.
TEST_F(SettingsWindowDisplayTest, DeleteAndPinAsAUserDoes) {
    open();
    // The click both chooses Play and brings the keyboard to the list, which the Delete key below
    // depends on.
    ASSERT_TRUE(clickOn(row(QStringLiteral("Play"))));
    ASSERT_TRUE(titled(QStringLiteral("Play")));
    ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("Delete")}));
    ASSERT_TRUE(test::waitUntil([] { return names().size() == 2; }, 10000));
    EXPECT_EQ(names(), QStringList({"Work", "Tools"}));
    // Play was in the middle, so the choice could have gone either way; it has to fall on Work,
    // the group before it.
    ASSERT_TRUE(titled(QStringLiteral("Work")));
    // New rows are laid out on a later turn.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // Until the layout has run, the new rows may lie on top of each other, and a click
            // meant for Tools could hit Work. The second row starting below the first shows that
            // their positions can be used.
            const QList<GroupRow*> rows = view()->groupRows();
            return rows.size() == 2 && rows[0]->isVisible() &&
                   rows[1]->geometry().top() > rows[0]->geometry().bottom();
        },
        10000));

    // The row's menu runs its own loop: the entry is chosen from inside it, once it shows.
    QString shownEntry;
    // Started before the right click, because the menu's own loop may already be running by the
    // time control would come back here.
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) {
            return;
        }
        // Stopped first so that the entry is clicked once only. The text is stored and compared
        // after the menu has closed, as an assertion in here would leave just the lambda.
        poll.stop();
        menu->grab().save(QStringLiteral(PELLORA_SCREENSHOTS_DIR "/settings-row-menu.png"));
        QAction* pin = menu->actions().front();
        shownEntry = pin->text();
        const QPoint entry = menu->mapToGlobal(menu->actionGeometry(pin).center());
        // Waiting for xdotool is fine at this point: the X server queues the click, and the menu
        // handles it after this function returns.
        QProcess::execute(
            QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(entry.x()), QString::number(entry.y()),
             QStringLiteral("click"), QStringLiteral("1")});
    });
    poll.start();
    // Button 3 opens the row's menu.
    ASSERT_TRUE(clickOn(row(QStringLiteral("Tools")), 3));
    ASSERT_TRUE(
        test::waitUntil([] { return ConfigManager::shared().groups()[1].isPinned; }, 10000));
    // The wait above looked at index 1, so Tools must be pinned without changing its place after
    // Work in the store.
    EXPECT_EQ(shownEntry, QStringLiteral("Pin"));
    EXPECT_TRUE(test::waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    screenshot(QStringLiteral("after-changes"));
}

// The Dark theme turns the open window dark at once, and Light back.
TEST_F(SettingsWindowDisplayTest, FollowsTheThemeWhileOpen) {
    open();
    // The Theme link is expected to come first in the sidebar; the title check right after
    // confirms it.
    ASSERT_TRUE(clickOn(view()->links()[0]));
    ASSERT_TRUE(titled(QStringLiteral("Theme")));
    // Samples a pixel 5 in from the left and 5 up from the bottom, in the sidebar's corner.
    // Pending events are handled first so that a theme change already queued is part of the
    // picture.
    const auto sidebarPixel = [&] {
        QCoreApplication::processEvents();
        return window->grab().toImage().pixelColor(5, window->height() - 5);
    };
    // Lightness runs from 0 to 255. Light means above 150 and dark below 80, so a shade in between
    // satisfies neither check.
    EXPECT_GT(sidebarPixel().lightness(), 150);
    // Written straight to the defaults and not through the pane's controls, so this tests that the
    // open window follows the stored value.
    sharedDefaults().set(keys::panelTheme, "dark");
    ASSERT_TRUE(test::waitUntil([&] { return sidebarPixel().lightness() < 80; }, 10000));
    screenshot(QStringLiteral("theme-dark"));
    sharedDefaults().set(keys::panelTheme, "light");
    ASSERT_TRUE(test::waitUntil([&] { return sidebarPixel().lightness() > 150; }, 10000));
}

// The "+" of the groups header opens the new-group sheet, modal to the window: the window takes
// no click and its list no Delete while it shows, Escape leaves everything as it was, and a typed
// name with Return adds the group last, with the folder emoji and no digit, chosen once the sheet
// has closed.
TEST_F(SettingsWindowDisplayTest, AddsAGroupThroughTheSheet) {
    open();
    ASSERT_TRUE(clickOn(row(QStringLiteral("Play"))));
    ASSERT_TRUE(titled(QStringLiteral("Play")));
    const QStringList before = names();

    // Opens the sheet and gives the form inside it, or null if any stage fails. It returns only
    // once the sheet is the active window and the form reports focus, because xdotool types into
    // whatever holds the keyboard at that moment.
    const auto showSheet = [&]() -> AddGroupSheet* {
        if (!clickOn(view()->addButton()) ||
            !test::waitUntil(
                [&] {
                    return view()->addGroupSheet() && view()->addGroupSheet()->isActiveWindow();
                },
                10000)) {
            return nullptr;
        }
        // addGroupSheet() gives the dialog; the form is a child widget of it.
        auto* form = view()->addGroupSheet()->findChild<AddGroupSheet*>();
        return form && test::waitUntil([&] { return form->focused(); }) ? form : nullptr;
    };

    AddGroupSheet* form = showSheet();
    ASSERT_TRUE(form);
    QDialog* sheet = view()->addGroupSheet();
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), window.data());
    EXPECT_EQ(form->form().emoji, QStringLiteral("\U0001F4C1"));
    EXPECT_TRUE(form->nameField()->text().isEmpty());
    // The window underneath is blocked: its links take no click, its list no key.
    ASSERT_TRUE(clickOn(view()->links()[0]));
    // With Play chosen, an unblocked list would delete it or move the choice, which the title and
    // the names below would reveal.
    for (const char* name : {"Delete", "BackSpace", "Down"}) {
        ASSERT_TRUE(test::xdotool(key(name)));
    }
    // Nothing is supposed to happen, so there is no condition to wait for; a fixed pause gives a
    // wrong reaction the time to show.
    QTest::qWait(300);
    EXPECT_EQ(view()->titleLabel()->text(), QStringLiteral("Play"));
    EXPECT_EQ(names(), before);
    EXPECT_TRUE(sheet->isVisible());
    // Openbox leaves the keyboard with the window clicked; the user clicks back into the sheet.
    ASSERT_TRUE(clickOn(form->nameField()));
    ASSERT_TRUE(test::waitUntil([&] { return sheet->isActiveWindow() && form->focused(); }));
    ASSERT_TRUE(test::xdotool(typing(QStringLiteral("Nope"))));
    // The text has to arrive before Escape is sent, so that the test covers dropping a name
    // already typed and not just closing an empty sheet.
    ASSERT_TRUE(test::waitUntil([&] { return form->nameField()->text() == "Nope"; }));
    ASSERT_TRUE(test::xdotool(key("Escape")));
    ASSERT_TRUE(test::waitUntil([&] { return !view()->addGroupSheet(); }, 10000));
    QTest::qWait(300);
    EXPECT_EQ(names(), before);
    EXPECT_EQ(view()->titleLabel()->text(), QStringLiteral("Play"));

    // A new sheet means a new form; the pointer from the cancelled one must not be used any more.
    form = showSheet();
    ASSERT_TRUE(form);
    // Qt can take an ampersand as a shortcut marker and tags as rich text. The name must reach the
    // store and the title exactly as typed.
    ASSERT_TRUE(test::xdotool(typing(QStringLiteral("Reading & <b>list</b>"))));
    ASSERT_TRUE(
        test::waitUntil([&] { return form->nameField()->text() == "Reading & <b>list</b>"; }));
    ASSERT_TRUE(view()->addGroupSheet()->grab().save(
        QStringLiteral(PELLORA_SCREENSHOTS_DIR "/settings-add-group-sheet.png")));
    ASSERT_TRUE(test::xdotool(key("Return")));
    // The store is checked first and the title later, because the new group is chosen only after
    // the sheet has closed.
    ASSERT_TRUE(test::waitUntil([&] { return names().size() == before.size() + 1; }, 10000));
    const AppGroup added = ConfigManager::shared().groups().last();
    EXPECT_EQ(added.name, QStringLiteral("Reading & <b>list</b>"));
    EXPECT_EQ(added.emoji, QStringLiteral("\U0001F4C1"));
    EXPECT_TRUE(added.apps.isEmpty());
    // The map goes from digit to group id, so an id missing from its values means that no digit
    // was assigned.
    EXPECT_FALSE(ConfigManager::shared().groupShortcuts().values().contains(added.id));
    ASSERT_TRUE(titled(added.name));
    EXPECT_EQ(view()->subtitleLabel()->text(), QStringLiteral("0 apps"));
    EXPECT_FALSE(view()->addGroupSheet());
    ASSERT_TRUE(test::waitUntil([&] { return row(added.name) && row(added.name)->isVisible(); }));
    EXPECT_TRUE(row(added.name)->isSelected());
    screenshot(QStringLiteral("added-group"));
}

// A group row dragged by the pointer lands where it is dropped, in the list and in the store.
TEST_F(SettingsWindowDisplayTest, ARowDragMovesTheGroup) {
    open();
    // Play is chosen but never dragged, so a drag of another row that also counted as a click
    // would change the title.
    ASSERT_TRUE(clickOn(row(QStringLiteral("Play"))));
    ASSERT_TRUE(titled(QStringLiteral("Play")));
    struct Case {
        const char* dragged;
        const char* onto;
        bool belowItsMiddle;
        QStringList after;
    };
    // The cases build on each other. From Work, Play, Tools, dropping Work near the bottom of
    // Tools puts it after: Play, Tools, Work. From there, dropping Tools near the top of Play puts
    // it before: Tools, Play, Work.
    const Case cases[] = {
        {"Work", "Tools", true, {"Play", "Tools", "Work"}},
        {"Tools", "Play", false, {"Tools", "Play", "Work"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dragged);
        ASSERT_TRUE(test::waitUntil([&] {
            return row(QString::fromLatin1(c.dragged)) && row(QString::fromLatin1(c.onto)) &&
                   row(QString::fromLatin1(c.dragged))->isVisible();
        }));
        const GroupRow* from = row(QString::fromLatin1(c.dragged));
        const GroupRow* onto = row(QString::fromLatin1(c.onto));
        const QPoint start = from->mapToGlobal(from->rect().center());
        // The drop point is 3 pixels inside the target's bottom or top edge, well clear of the
        // middle that decides between after and before.
        const QPoint end =
            onto->mapToGlobal(QPoint(onto->width() / 2, c.belowItsMiddle ? onto->height() - 3 : 3));
        ASSERT_TRUE(pointer({QStringLiteral("mousemove ") + at(from, from->rect().center())}));
        // The drag runs its own loop from the first move on: the whole gesture is one run of
        // xdotool that the test does not wait for.
        QStringList gesture{QStringLiteral("mousedown"), QStringLiteral("1")};
        // Twelve small moves instead of one jump, so the drag is recognised and followed on its
        // way. Multiplying before dividing keeps rounding from adding up: from y 100 to y 196,
        // step 1 gives 108 and step 12 exactly 196.
        for (int step = 1; step <= 12; ++step) {
            const QPoint at = start + (end - start) * step / 12;
            gesture << QStringLiteral("sleep") << QStringLiteral("0.05")
                    << QStringLiteral("mousemove") << QString::number(at.x())
                    << QString::number(at.y());
        }
        // The pause lets the last move be handled before the button is released, so the drop uses
        // the final position.
        gesture << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mouseup")
                << QStringLiteral("1");
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), gesture);
        ASSERT_TRUE(tool.waitForStarted(5000));
        // EXPECT and not ASSERT: leaving the loop early would destroy the running process,
        // possibly with the mouse button still held down.
        EXPECT_TRUE(test::waitUntil([&] { return names() == c.after; }, 10000))
            << names().join(QStringLiteral(", ")).toStdString();
        // The rows follow on a later turn, in the new order.
        EXPECT_TRUE(test::waitUntil([&] {
            QStringList shown;
            for (const GroupRow* r : view()->groupRows()) {
                shown.append(r->group().name);
            }
            return shown == c.after;
        }));
        EXPECT_TRUE(test::waitUntil([&] { return tool.state() == QProcess::NotRunning; }));
        // A drag is no click: the chosen group stays chosen.
        EXPECT_EQ(view()->titleLabel()->text(), QStringLiteral("Play"));
    }
    screenshot(QStringLiteral("after-drag"));
}

// Another program holds Alt+Shift+5 before the program's hot keys are registered: binding 5 in
// the pane works, and its row warns with the key spelled out, on the row and in its tooltip.
TEST_F(SettingsWindowDisplayTest, ADigitAnotherProgramHoldsWarns) {
    QProcess grabber;
    grabber.start(QStringLiteral(PELLORA_TEST_PROGRAMS_DIR "/key-grabber"), {QStringLiteral("5")});
    // Also ends when the grabber exits, so a failed start shows up as a missing "ready" in the
    // next check.
    ASSERT_TRUE(test::waitUntil(
        [&] { return grabber.canReadLine() || grabber.state() == QProcess::NotRunning; }));
    ASSERT_EQ(grabber.readLine().trimmed(), QByteArray("ready"));
    // Asked only after the grabber has reported ready; any earlier, the key might still have been
    // free to register.
    ASSERT_EQ(GlobalHotkeyManager::shared().conflictedDigits(), QSet<int>{5});

    open();
    auto* pane = openPane<KeyboardShortcutsSettingsView>(QStringLiteral("Keyboard Shortcuts"));
    ASSERT_TRUE(pane);
    QComboBox* picker = pane->picker(5);
    ASSERT_TRUE(test::waitUntil([&] { return picker->isVisible(); }));
    EXPECT_EQ(picker->currentText(), QStringLiteral("None"));
    ASSERT_TRUE(clickOn(picker));
    ASSERT_TRUE(test::waitUntil([&] { return picker->view()->isVisible(); }, 10000));
    const int work = picker->findText(QStringLiteral("⭐ Work"));
    // findText() gives -1 when the entry is missing. Being above 1 also requires at least two
    // entries ahead of the first group.
    ASSERT_GT(work, 1);
    // visualRect() is relative to the view's viewport, which is why the click below maps it
    // through the viewport and not the view.
    const QRect item = picker->view()->visualRect(picker->model()->index(work, 0));
    // The screen position is worked out after this pause, so it is right even if the popup was
    // still being placed.
    QTest::qWait(200);
    ASSERT_TRUE(
        pointer({QStringLiteral("mousemove ") + at(picker->view()->viewport(), item.center()),
                 QStringLiteral("click 1")}));
    const QUuid workId = ConfigManager::shared().groups()[0].id;
    ASSERT_TRUE(test::waitUntil(
        [&] { return ConfigManager::shared().groupShortcuts().value(5) == workId; }, 10000));
    EXPECT_EQ(ConfigManager::shared().groupShortcuts().size(), 1);
    // The binding must also have reached the persistent defaults, not just the memory of the
    // manager.
    EXPECT_TRUE(
        platform::UserDefaults::standard().data(QStringLiteral("pellora_shortcuts")).has_value());
    EXPECT_EQ(picker->currentText(), QStringLiteral("⭐ Work"));

    const QString warning = QStringLiteral(
        "Alt+Shift+5 is already used by another app, so the global shortcut won't activate this "
        "group. Quit the conflicting app or change its shortcut to fix it.");
    // Goes through all nine digits, so a warning that showed on other rows as well would fail too.
    for (int digit = 1; digit <= 9; ++digit) {
        SCOPED_TRACE(digit);
        EXPECT_EQ(pane->warning(digit)->isVisible(), digit == 5);
    }
    QLabel* symbol = pane->warning(5);
    EXPECT_EQ(symbol->toolTip(), warning);
    // Guards against a symbol that counts as visible but has been squeezed to nearly no width.
    EXPECT_GT(symbol->width(), 8);
    // The symbol sits inside the pane, right of the picker.
    EXPECT_GE(symbol->mapTo(window, QPoint(0, 0)).x(),
              picker->mapTo(window, QPoint(picker->width(), 0)).x());
    EXPECT_LE(symbol->mapTo(window, QPoint(symbol->width(), 0)).x(), window->width());
    ASSERT_TRUE(pointer({QStringLiteral("mousemove ") + at(symbol, symbol->rect().center())}));
    EXPECT_TRUE(test::waitUntil(
        [&] { return QToolTip::isVisible() && QToolTip::text() == warning; }, 10000))
        << QToolTip::text().toStdString();
    // From the screen, so the tooltip shows too.
    QTest::qWait(250);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
        QStringLiteral(PELLORA_SCREENSHOTS_DIR "/settings-keyboard-shortcuts-conflict.png")));

    // End of input is the grabber's cue to quit. Waiting for it makes sure the key is no longer
    // held once the test is over.
    grabber.closeWriteChannel();
    EXPECT_TRUE(grabber.waitForFinished(10000));
}

// A name too long for the sidebar is cut with an ellipsis inside its row, the count stays in
// sight, and dragging the divider to widen the sidebar shows it whole again.
TEST_F(SettingsWindowDisplayTest, ALongGroupNameIsCutInsideTheSidebar) {
    // The name is changed in the store before open(), so the first layout of the sidebar already
    // has to cope with it.
    const QString name = QStringLiteral("Quarterly planning and everything that belongs to it");
    QList<AppGroup> groups = ConfigManager::shared().groups();
    groups[0].name = name;
    ConfigManager::shared().setGroups(groups);
    open();
    // The groups list lies two levels below the scrolling area's viewport, the part of the sidebar
    // that can be seen.
    QWidget* viewport = view()->groupsList()->parentWidget()->parentWidget();
    // True only if the whole widget lies inside the viewport; one that is partly cut off fails.
    const auto shown = [&](const QWidget* widget) {
        const QRect inViewport(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
        return viewport->rect().contains(inViewport);
    };
    GroupRow* long_ = row(name);
    ASSERT_TRUE(long_);
    QList<QLabel*> labels = long_->findChildren<QLabel*>();
    // The labels are taken by position: the second holds the name, the third the count. Adding or
    // reordering labels in the row changes what is tested here.
    ASSERT_EQ(labels.size(), 3);
    QLabel* text = labels[1];
    QLabel* count = labels[2];
    ASSERT_TRUE(test::waitUntil([&] { return text->text().endsWith(QStringLiteral("\u2026")); }))
        << text->text().toStdString();
    // Without its last character, the ellipsis, the text must be the start of the name, which
    // proves it was cut at the end and not in the middle.
    EXPECT_TRUE(name.startsWith(text->text().chopped(1)));
    EXPECT_TRUE(shown(long_));
    EXPECT_TRUE(shown(count));
    EXPECT_EQ(count->text(), QStringLiteral("2"));
    for (SettingsSidebarLabel* link : view()->links()) {
        EXPECT_TRUE(shown(link)) << link->title().toStdString();
    }
    screenshot(QStringLiteral("long-name"));

    // In a QSplitter, handle 1 lies between the first and second widget; handle 0 is always
    // hidden.
    const QWidget* handle = view()->splitter()->handle(1);
    const QPoint start = handle->mapToGlobal(handle->rect().center());
    QStringList drag{QStringLiteral("mousemove"), QString::number(start.x()),
                     QString::number(start.y()), QStringLiteral("mousedown"), QStringLiteral("1")};
    // Ten moves of 30 pixels each take the divider 300 pixels to the right at an unchanged height.
    for (int step = 1; step <= 10; ++step) {
        drag << QStringLiteral("sleep") << QStringLiteral("0.03") << QStringLiteral("mousemove")
             << QString::number(start.x() + 30 * step) << QString::number(start.y());
    }
    drag << QStringLiteral("mouseup") << QStringLiteral("1");
    ASSERT_TRUE(test::xdotool(drag));
    EXPECT_TRUE(test::waitUntil([&] { return text->text() == name; }, 10000))
        << text->text().toStdString() << " in " << text->width();
    EXPECT_TRUE(shown(count));
}

// The copy control of a phrase puts the whole phrase, without its quotes, on the X server's
// clipboard, shows the checkmark for a moment and then hides again.
TEST_F(SettingsWindowDisplayTest, ACopiedPhraseIsOnTheClipboard) {
    QList<AppGroup> groups = ConfigManager::shared().groups();
    groups[0].name = QStringLiteral("Quarterly planning and everything that belongs to it <b>");
    ConfigManager::shared().setGroups(groups);
    open();
    auto* pane = openPane<SiriSettingsView>(QStringLiteral("Siri"));
    ASSERT_TRUE(pane);
    const QString phrase = QStringLiteral(
        "Launch Quarterly planning and everything that belongs to it <b> group in Pellora");
    // value(0) gives null for an empty list, so a pane without phrases fails the next line instead
    // of crashing.
    SiriPhraseRow* first = pane->phraseRows().value(0);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->phrase(), phrase);
    // The text is cut to the row's width, so the label says something useful only after the layout
    // has given the row its size.
    ASSERT_TRUE(test::waitUntil([&] { return first->isVisible() && first->width() > 100; }));
    // Too long for the row: cut in the middle on screen.
    EXPECT_NE(first->phraseLabel()->text(),
              QStringLiteral("\u201C") + phrase + QStringLiteral("\u201D"));
    EXPECT_TRUE(first->phraseLabel()->text().contains(QStringLiteral("\u2026")));
    EXPECT_EQ(first->buttonOpacity(), 0.0);

    // A known text first, so the check after the click cannot pass on something left on the
    // clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    ASSERT_TRUE(pointer({QStringLiteral("mousemove ") + at(first, first->rect().center())}));
    // The copy button fades in on hover; the click waits until it is fully opaque.
    ASSERT_TRUE(test::waitUntil([&] { return first->buttonOpacity() == 1.0; }, 10000));
    ASSERT_TRUE(clickOn(first->copyButton()));
    ASSERT_TRUE(test::waitUntil([&] { return first->isCopied(); }, 10000));
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), phrase);
    screenshot(QStringLiteral("siri-copied"));
    // Away from the row, the checkmark stays until its time is up, then the button hides.
    ASSERT_TRUE(
        pointer({QStringLiteral("mousemove ") + at(window, QPoint(5, window->height() - 5))}));
    QTest::qWait(300);
    EXPECT_TRUE(first->isCopied());
    EXPECT_EQ(first->buttonOpacity(), 1.0);
    EXPECT_TRUE(test::waitUntil([&] { return !first->isCopied() && first->buttonOpacity() == 0.0; },
                                10000));
    // Going back to the normal button must not touch the clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), phrase);
}

// Export writes the setup through the real save dialog; after the store has changed, Import
// through the real open dialog and the real alert brings it back with Replace All, while Escape
// in the alert changes nothing.
TEST_F(SettingsWindowDisplayTest, ExportThenImportThroughTheDialogs) {
    ConfigManager& store = ConfigManager::shared();
    const QList<AppGroup> original = store.groups();
    // Digit 2 points at Play. This binding and the column count of 3 are what the import has to
    // restore besides the groups.
    store.setGroupShortcuts({{2, original[1].id}});
    store.saveShortcuts();
    sharedDefaults().set(keys::popupColumns, platform::PropertyList(std::int64_t(3)));
    open();
    auto* pane = openPane<BackupSettingsView>(QStringLiteral("Backup"));
    ASSERT_TRUE(pane);
    const QString fileName = GroupsBackup::defaultFileName(QDate::currentDate());
    const QString file = QDir::home().filePath(fileName);

    const auto fileDialog = [](const char* title) {
        // Serves both as a condition and as access to the name field. It gives the field only when
        // the right dialog is modal, active and has the field focused, so that keys sent next end
        // up there. "fileNameEdit" is the field's object name in Qt's own file dialog.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* name =
            dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        return dialog && dialog->windowTitle() == QString::fromLatin1(title) &&
                       dialog->isActiveWindow() && name && name->hasFocus()
                   ? name
                   : nullptr;
    };
    QString suggested;
    QString dialogsParent;
    {
        // Lives in its own block so that its timer stops before the checks below. The steps are
        // added before the click, since the dialog blocks whatever handles it.
        ModalSteps steps;
        steps.then(
            "the save dialog", [&] { return fileDialog("Export Pellora Backup"); },
            [&] {
                suggested = fileDialog("Export Pellora Backup")->text();
                QWidget* dialog = QApplication::activeModalWidget();
                // Noted as text and compared after the dialog has closed, so that nothing asserts
                // inside the callback.
                dialogsParent = dialog->parentWidget() == window ? "window" : "other";
                dialog->grab().save(
                    QStringLiteral(PELLORA_SCREENSHOTS_DIR "/settings-export-dialog.png"));
                xdotoolLater(key("Return"));
            });
        // Without this step done() would be true as soon as Return was sent, while the dialog
        // might still be open.
        steps.then(
            "the dialog closed", [] { return !QApplication::activeModalWidget(); }, [] {});
        ASSERT_TRUE(clickOn(pane->exportButton()));
        ASSERT_TRUE(test::waitUntil([&] { return steps.done() || !steps.failure().isEmpty(); }));
        ASSERT_TRUE(steps.failure().isEmpty()) << steps.failure().toStdString();
    }
    EXPECT_EQ(suggested, fileName);
    EXPECT_EQ(dialogsParent, QStringLiteral("window"));
    ASSERT_TRUE(test::waitUntil([&] { return pane->statusMessage().has_value(); }));
    EXPECT_EQ(*pane->statusMessage(), QStringLiteral("Exported 3 groups to ") + fileName + ".");
    EXPECT_FALSE(pane->statusIsError());
    EXPECT_TRUE(pane->banner()->isVisible());

    // On disk: private, whole, and nothing left beside it.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0) << file.toStdString();
    // Read and write for the owner, nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Hidden files are listed too, so a temporary file left over from writing would be found.
    EXPECT_EQ(QDir::home().entryList(QDir::Files | QDir::Hidden), QStringList{fileName});
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QJsonObject document = QJsonDocument::fromJson(written.readAll()).object();
    ASSERT_EQ(document.value("groups").toArray().size(), 3);
    EXPECT_EQ(document.value("groups").toArray()[2].toObject().value("name").toString(), "Tools");
    // The backup keys its shortcuts by the digit as text and names the group by its id without
    // braces; upper case on both sides makes the comparison ignore letter case.
    EXPECT_EQ(document.value("shortcuts").toObject().value("2").toString().toUpper(),
              original[1].id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(document.value("preferences").toObject().value("popupColumns").toInt(), 3);

    // The setup changes.
    store.setGroups(
        {original[2], AppGroup::created(QStringLiteral("Temporary"), QStringLiteral("⏳"))});
    sharedDefaults().set(keys::popupColumns, platform::PropertyList(std::int64_t(5)));
    // Digit 2 pointed at Play, which is not in the new list, so its binding has to go with it.
    ASSERT_TRUE(store.groupShortcuts().isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return view()->groupRows().size() == 2; }));
    const QStringList changed = names();

    // Import, once answered with Escape in the alert, then with Replace All.
    const QString importText = QStringLiteral(
        "Replace swaps out all current groups, keyboard shortcuts, and popup/theme preferences "
        "for the backup's. Merge keeps your current setup and only adds groups you don't already "
        "have.");
    // Escape comes first because it leaves the changed setup standing for Replace All to act on;
    // the other way round there would be no difference left to see.
    for (const char* answer : {"Escape", "Replace All"}) {
        SCOPED_TRACE(answer);
        QString question;
        QString informative;
        QStringList buttons;
        QString defaultButton;
        QString escapeButton;
        const auto alert = [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box && box->isActiveWindow() ? box : nullptr;
        };
        ModalSteps steps;
        // Only the bare file name is typed, so the open dialog has to start in the folder the
        // export went to.
        steps.then(
            "the open dialog", [&] { return fileDialog("Import Pellora Backup"); },
            [&] { xdotoolLater(typing(fileName)); });
        steps.then(
            "the name typed",
            [&] {
                // xdotool runs on its own, so Return has to wait until the full name has arrived;
                // earlier it would accept a partial one.
                QLineEdit* name = fileDialog("Import Pellora Backup");
                return name && name->text() == fileName;
            },
            [&] { xdotoolLater(key("Return")); });
        steps.then("the alert", alert, [&] {
            QMessageBox* box = alert();
            question = box->text();
            informative = box->informativeText();
            for (QAbstractButton* button : box->buttons()) {
                buttons.append(button->text());
            }
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            escapeButton = box->escapeButton() ? box->escapeButton()->text() : QString();
            box->grab().save(QStringLiteral(PELLORA_SCREENSHOTS_DIR "/settings-import-alert.png"));
            if (QByteArray(answer) == "Escape") {
                xdotoolLater(key("Escape"));
                return;
            }
            // Finds the button by its text and clicks it on screen with the pointer, so the alert
            // is answered as a user would.
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == QString::fromLatin1(answer)) {
                    xdotoolLater(clickAt(button->mapToGlobal(button->rect().center())));
                }
            }
        });
        steps.then(
            "the alert closed", [] { return !QApplication::activeModalWidget(); }, [] {});
        ASSERT_TRUE(clickOn(pane->importButton()));
        ASSERT_TRUE(test::waitUntil([&] { return steps.done() || !steps.failure().isEmpty(); }));
        ASSERT_TRUE(steps.failure().isEmpty()) << steps.failure().toStdString();
        EXPECT_EQ(question, QStringLiteral("Import 3 groups?"));
        EXPECT_EQ(informative, importText);
        // Sorted because the order of buttons in a message box depends on the platform's style.
        buttons.sort();
        EXPECT_EQ(buttons, QStringList({"Cancel", "Merge", "Replace All"}));
        EXPECT_EQ(defaultButton, QStringLiteral("Replace All"));
        EXPECT_EQ(escapeButton, QStringLiteral("Cancel"));
        if (QByteArray(answer) == "Escape") {
            QTest::qWait(300);
            EXPECT_EQ(names(), changed);
            EXPECT_EQ(sharedDefaults().integer(keys::popupColumns), 5);
            // A cancelled import leaves no message of its own; the one from the export still
            // stands.
            EXPECT_EQ(*pane->statusMessage(),
                      QStringLiteral("Exported 3 groups to ") + fileName + ".");
        }
    }

    ASSERT_TRUE(test::waitUntil([&] { return names() == QStringList({"Work", "Play", "Tools"}); }));
    // Compares the groups themselves with the list saved at the start, which goes beyond the names
    // checked above.
    EXPECT_EQ(store.groups(), original);
    EXPECT_EQ(store.groupShortcuts(), ConfigManager::Shortcuts({{2, original[1].id}}));
    EXPECT_EQ(sharedDefaults().integer(keys::popupColumns), 3);
    ASSERT_TRUE(pane->statusMessage());
    EXPECT_EQ(*pane->statusMessage(),
              QStringLiteral("Imported 3 groups, replacing the previous setup."));
    EXPECT_FALSE(pane->statusIsError());
    // The pane that ran the import is still the one shown, its caption and the rows follow.
    EXPECT_EQ(view()->page(), pane);
    EXPECT_TRUE(test::waitUntil([&] {
        return pane->exportCaptionLabel()->text().startsWith("Saves your 3 groups,") &&
               view()->groupRows().size() == 3 && view()->groupRows()[0]->isVisible();
    }));
    // The groups file in the temporary home comes to hold the restored groups (it is written
    // in the background).
    const QString groupsFile = store.groupsFileURL().toLocalFile();
    // Makes sure the test writes inside its temporary home.
    EXPECT_TRUE(groupsFile.startsWith(home.dataHome()));
    // Reads the file anew on each call. A missing or half-written file gives an empty list, which
    // the wait below treats as not there yet.
    const auto savedNames = [&] {
        QFile saved(groupsFile);
        QStringList list;
        if (saved.open(QIODevice::ReadOnly)) {
            for (const QJsonValue& group : QJsonDocument::fromJson(saved.readAll()).array()) {
                list.append(group.toObject().value("name").toString());
            }
        }
        return list;
    };
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return savedNames() == QStringList({"Work", "Play", "Tools"});
        },
        10000))
        << savedNames().join(", ").toStdString();
    screenshot(QStringLiteral("backup-imported"));
}

}  // namespace
}  // namespace pellora
