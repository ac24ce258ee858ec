/*
 * Checks how the settings window is found and brought up. A window registered with the shared
 * registry always wins; without one, the first window in the list whose title contains "settings"
 * in any letter case is taken. The later tests follow the registry's way of showing the window: it
 * asks the panel to close, makes a window through the factory if there is none, and otherwise
 * brings back the one it has.
 */
#include "shell/SettingsWindow.h"

#include "platform/NotificationCenter.h"
#include "store/Notifications.h"
#include "support/TestContext.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pellora {
namespace {

struct TitleCase {
    const char* name;
    std::vector<const char*> titles;
    int expected;  // index of the window found, -1 for none
};

// Found by GoogleTest through the argument's namespace, so a failure prints the case's name
// instead of raw bytes.
void PrintTo(const TitleCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsWindowTitles : public test::ContextTest,
                             public ::testing::WithParamInterface<TitleCase> {};

TEST_P(SettingsWindowTitles, WithNoWindowRegisteredTheTitlesDecide) {
    // Owns the windows, while the list below only points to them; both last until the end of the
    // test.
    std::vector<std::unique_ptr<QWidget>> owned;
    QList<QWidget*> windows;
    for (const char* title : GetParam().titles) {
        owned.push_back(std::make_unique<QWidget>());
        owned.back()->setWindowTitle(QString::fromUtf8(title));
        windows.append(owned.back().get());
    }
    QWidget* expected = GetParam().expected < 0 ? nullptr : windows[GetParam().expected];
    EXPECT_EQ(settingsWindow(windows), expected);
}

// Position decides, not how well a title fits: "my settings pane" at 0 beats an exact "Settings"
// at 1. "Setting" lacks the last letter and does not match.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsWindowTitles,
    ::testing::Values(TitleCase{"a later exact title", {"Pellora", "Settings"}, 1},
                      TitleCase{"an earlier window containing the word wins",
                                {"my settings pane", "Settings"},
                                0},
                      TitleCase{"any letter case", {"Panel", "SETTINGS"}, 1},
                      TitleCase{"the word inside another", {"Groups", "Usersettings"}, 1},
                      TitleCase{"no match", {"Panel", "Setting", ""}, -1},
                      TitleCase{"no windows", {}, -1}));

using SettingsWindowTest = test::ContextTest;

TEST_F(SettingsWindowTest, TheRegisteredWindowWinsOverTitlesUntilItIsGone) {
    QWidget decoy;
    // Would win by its title if no window were registered.
    decoy.setWindowTitle(QStringLiteral("Settings for \"Settings\""));
    auto settings = std::make_unique<QWidget>();
    settings->setWindowTitle(QStringLiteral("Pellora"));
    SettingsWindowRegistry::shared().setWindow(settings.get());

    EXPECT_EQ(settingsWindow(QList<QWidget*>{&decoy, settings.get()}), settings.get());
    // The registered window is found even when the list given does not hold it.
    EXPECT_EQ(settingsWindow(QList<QWidget*>{&decoy}), settings.get());
    EXPECT_EQ(settingsWindow(qApp), settings.get());

    // Destroying the window has to clear the registry's pointer, after which the titles decide
    // again.
    settings.reset();
    EXPECT_EQ(SettingsWindowRegistry::shared().window(), nullptr);
    EXPECT_EQ(settingsWindow(QList<QWidget*>{&decoy}), &decoy);
}

TEST_F(SettingsWindowTest, LooksAmongTheApplicationsWindowsInCreationOrder) {
    QWidget first;
    first.setWindowTitle(QStringLiteral("Group settings"));
    QWidget second;
    second.setWindowTitle(QStringLiteral("Settings"));
    first.show();
    second.show();
    // Both titles match, so the window created first is taken.
    EXPECT_EQ(settingsWindow(qApp), &first);
    first.hide();
    first.setWindowTitle(QStringLiteral("Panel"));
    EXPECT_EQ(settingsWindow(qApp), &second);
}

// The panel is told to close before any window shows; the factory runs only while no settings
// window exists, so choosing Settings twice leaves one window.
TEST_F(SettingsWindowTest, ShowOrRaiseClosesThePanelFirstAndKeepsOneWindow) {
    SettingsWindowRegistry& registry = SettingsWindowRegistry::shared();
    QStringList journal;
    platform::NotificationCenter::shared().addObserver(
        closePanelNotification,
        [&](const platform::Notification&) { journal.append(QStringLiteral("closePanel")); });
    int made = 0;
    // Only makes the window; showing it is left to the registry.
    registry.setWindowFactory([&] {
        journal.append(QStringLiteral("made"));
        ++made;
        auto* window = new QWidget;
        // Lets closing the window destroy it, which the second half of the test depends on.
        window->setAttribute(Qt::WA_DeleteOnClose);
        return window;
    });

    QWidget* first = registry.showOrRaise();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(registry.showOrRaise(), first);
    EXPECT_EQ(made, 1);
    // The second call asks the panel to close again but makes nothing.
    EXPECT_EQ(journal, (QStringList{QStringLiteral("closePanel"), QStringLiteral("made"),
                                    QStringLiteral("closePanel")}));

    first->close();
    // Closing such a window only schedules its deletion. This carries it out now, without an event
    // loop, so that the registry sees the window go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(registry.window(), nullptr);
    QWidget* second = registry.showOrRaise();
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(made, 2);
    // This window is never closed, so the test deletes it itself.
    delete second;
}

// A window the user minimized comes back in the state it had before, not only raised while it
// stays hidden.
TEST_F(SettingsWindowTest, ShowOrRaiseBringsBackAMinimizedWindow) {
    // Both a normal and a maximized window must come back as they were.
    for (const Qt::WindowStates before :
         {Qt::WindowStates(Qt::WindowNoState), Qt::WindowStates(Qt::WindowMaximized)}) {
        SCOPED_TRACE(before.toInt());
        QWidget window;
        SettingsWindowRegistry::shared().setWindow(&window);
        window.show();
        // The minimized flag is added to the earlier state, so a maximized window keeps that flag
        // as well.
        window.setWindowState(before | Qt::WindowMinimized);
        ASSERT_TRUE(window.isMinimized());

        EXPECT_EQ(SettingsWindowRegistry::shared().showOrRaise(), &window);
        EXPECT_FALSE(window.isMinimized());
        // Being raised may also make the window active, which is not part of the state compared.
        EXPECT_EQ(window.windowState() & ~Qt::WindowActive, before);
        EXPECT_TRUE(window.isVisible());
    }
}

TEST_F(SettingsWindowTest, ShowOrRaiseWithoutAWindowOrFactoryOnlyClosesThePanel) {
    int closes = 0;
    platform::NotificationCenter::shared().addObserver(
        closePanelNotification, [&](const platform::Notification&) { ++closes; });
    // With nothing to show and no way to make it, the result is null, but the panel has already
    // been told to close.
    EXPECT_EQ(SettingsWindowRegistry::shared().showOrRaise(), nullptr);
    EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace pellora
