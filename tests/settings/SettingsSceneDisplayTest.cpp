#include "shell/EndToEndFixture.h"
#include "support/QtPrinting.h"
#include "support/ScreenPrinting.h"
#include "support/TrayHost.h"

#include <QRect>
#include <QRegularExpression>

#include <functional>
#include <memory>

namespace pellora {
namespace {

const QSize kSettingsSize(680, 640);
// What the window is called while no row is chosen: the sidebar's title.
const QString kSettingsTitle = QStringLiteral("Groups");

// The built program in a home with three groups, beside a dock and a tray, its settings window
// opened, raised and closed from outside as a user does it.
class SettingsSceneDisplayTest : public test::EndToEndFixture {
protected:
    bool startsInSetUp() const override { return false; }

    void SetUp() override {
        EndToEndFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The tray is there before the program asks for one.
        tray = std::make_unique<test::TrayHost>();
        ASSERT_TRUE(tray->isReady());
        startProgram();
        ASSERT_TRUE(tray->waitFor(QStringLiteral("registered ")).has_value());
        ASSERT_TRUE(test::waitUntil([&] { return panelWindows().size() == 1; }));
    }

    void TearDown() override {
        if (xterm.state() == QProcess::Running) {
            xterm.kill();
            xterm.waitForFinished();
        }
        EndToEndFixture::TearDown();
        tray.reset();
    }

    QStringList settingsWindows() const {
        return test::visibleWindows({QStringLiteral("--all"), QStringLiteral("--pid"),
                                     QString::number(program.processId()), QStringLiteral("--name"),
                                     QStringLiteral("^%1$").arg(kSettingsTitle)});
    }

    // The one settings window, once it is the program's only mapped window (the panel put away).
    QString onlySettingsWindow() const {
        const QStringList settings = settingsWindows();
        return settings.size() == 1 && panelWindows() == settings ? settings.first() : QString();
    }

    // The panel among the program's mapped windows; empty while it is away.
    QString panelWindow() const {
        const QStringList settings = settingsWindows();
        for (const QString& window : panelWindows()) {
            if (!settings.contains(window)) {
                return window;
            }
        }
        return {};
    }

    void clickSettingsInTheTray() {
        EXPECT_EQ(tray->ask(QStringLiteral("click Settings")),
                  QStringList{QStringLiteral("clicked Settings")});
    }

    // What xdotool prints for a query, or nothing when it failed.
    static QString xdotoolAnswer(const QStringList& arguments) {
        return test::runToEnd(QStringLiteral("xdotool"), arguments).value_or(QString()).trimmed();
    }

    static QString activeWindow() { return xdotoolAnswer({QStringLiteral("getactivewindow")}); }

    // The managed windows, bottom first, as decimal ids like xdotool's.
    static QStringList stacking() {
        const std::optional<QString> list = test::runToEnd(
            QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-notype"),
                                      QStringLiteral("_NET_CLIENT_LIST_STACKING")});
        QStringList ids;
        if (list) {
            const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
            for (const QRegularExpressionMatch& match : hex.globalMatch(*list)) {
                ids.append(QString::number(match.captured().toULongLong(nullptr, 16)));
            }
        }
        return ids;
    }

    static std::optional<QSize> clientSize(const QString& window) {
        const std::optional<QRect> frame = test::windowGeometry({QStringLiteral("-id"), window});
        return frame ? std::optional<QSize>(frame->size()) : std::nullopt;
    }

    static QString windowName(const QString& window) {
        return xdotoolAnswer({QStringLiteral("getwindowname"), window});
    }

    static bool exists(const QString& window) {
        return test::runToEnd(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window})
            .has_value();
    }

    static bool key(const QString& keys) {
        return test::runToEnd(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}).has_value();
    }

    // Opens the window from the tray and checks what a fresh one looks like; its id.
    QString openFromTheTray() {
        clickSettingsInTheTray();
        QString window;
        EXPECT_TRUE(test::waitUntil([&] { return !(window = onlySettingsWindow()).isEmpty(); }))
            << panelWindows().join(QLatin1Char(' ')).toStdString();
        if (window.isEmpty()) {
            return window;
        }
        EXPECT_EQ(clientSize(window), std::optional<QSize>(kSettingsSize));
        EXPECT_EQ(windowName(window), kSettingsTitle);
        EXPECT_TRUE(test::waitUntil([&] { return activeWindow() == window; }))
            << "active " << activeWindow().toStdString() << ", settings " << window.toStdString();
        return window;
    }

    std::unique_ptr<test::TrayHost> tray;
    QProcess xterm;
};

// The tray's Settings maps one window; asked again after the window went out of sight, it brings
// the same window back, on top and with the keyboard.
TEST_F(SettingsSceneDisplayTest, TraySettingsMapsOneWindowAndRaisesItAgain) {
    screenshot(QStringLiteral("settings-scene-1-started.png"));
    const QString window = openFromTheTray();
    ASSERT_FALSE(window.isEmpty());
    screenshot(QStringLiteral("settings-scene-1-opened.png"));

    xterm.start(QStringLiteral("xterm"), {QStringLiteral("-geometry"), QStringLiteral("100x40+0+0"),
                                          QStringLiteral("-title"), QStringLiteral("over")});
    ASSERT_TRUE(xterm.waitForStarted(5000));
    QString over;
    ASSERT_TRUE(test::waitUntil([&] {
        over = test::visibleWindows({QStringLiteral("--name"), QStringLiteral("^over$")}).value(0);
        return !over.isEmpty() && activeWindow() == over;
    }));

    struct Case {
        const char* name;
        const char* shot;
        // Puts the settings window out of sight; whether it is.
        std::function<bool()> hide;
    };
    const Case cases[] = {
        {"covered by another program's window", "covered",
         [&] {
             return test::runToEnd(QStringLiteral("xdotool"),
                                   {QStringLiteral("windowactivate"), over}) &&
                    test::waitUntil([&] {
                        return activeWindow() == over &&
                               stacking().indexOf(over) > stacking().indexOf(window);
                    });
         }},
        {"on another desktop", "elsewhere",
         [&] {
             return test::runToEnd(
                        QStringLiteral("xdotool"),
                        {QStringLiteral("set_desktop_for_window"), window, QStringLiteral("1")}) &&
                    test::waitUntil([&] { return settingsWindows().isEmpty(); });
         }},
        {"minimized", "minimized",
         [&] {
             return test::runToEnd(QStringLiteral("xdotool"),
                                   {QStringLiteral("windowminimize"), window}) &&
                    test::waitUntil([&] { return settingsWindows().isEmpty(); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QRect> place = test::windowGeometry({QStringLiteral("-id"), window});
        ASSERT_TRUE(c.hide()) << "active " << activeWindow().toStdString() << ", stacking "
                              << stacking().join(QLatin1Char(' ')).toStdString();
        screenshot(QStringLiteral("settings-scene-1-%1.png").arg(QLatin1String(c.shot)));

        clickSettingsInTheTray();
        EXPECT_TRUE(test::waitUntil([&] { return activeWindow() == window; }))
            << "active " << activeWindow().toStdString() << ", settings " << window.toStdString();
        EXPECT_TRUE(test::waitUntil([&] {
            return stacking().indexOf(window) > stacking().indexOf(over);
        })) << stacking().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(settingsWindows(), QStringList{window});
        // Where the user left it, at its size.
        EXPECT_TRUE(test::waitUntil([&] {
            return test::windowGeometry({QStringLiteral("-id"), window}) == place;
        })) << ::testing::PrintToString(test::windowGeometry({QStringLiteral("-id"), window})
                                            .value_or(QRect()))
            << " was " << ::testing::PrintToString(place.value_or(QRect()));
        // It comes to the user's desktop; the user is not moved to it.
        EXPECT_EQ(xdotoolAnswer({QStringLiteral("get_desktop")}), QStringLiteral("0"));
        EXPECT_EQ(xdotoolAnswer({QStringLiteral("get_desktop_for_window"), window}),
                  QStringLiteral("0"));
        screenshot(QStringLiteral("settings-scene-1-%1-raised.png").arg(QLatin1String(c.shot)));
    }
}

// Ctrl+, in the panel puts the panel away and opens the window with the keyboard; with the window
// open, the same keys in the panel bring that window back.
TEST_F(SettingsSceneDisplayTest, CtrlCommaInThePanelOpensTheWindow) {
    QString window;
    for (const char* step : {"opens", "raises"}) {
        SCOPED_TRACE(step);
        const QString panel = panelWindow();
        ASSERT_FALSE(panel.isEmpty());
        ASSERT_TRUE(test::runToEnd(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"),
                                                               QStringLiteral("--sync"), panel}));
        ASSERT_TRUE(test::waitUntil([&] { return activeWindow() == panel; }));
        screenshot(QStringLiteral("settings-scene-2-%1-panel.png").arg(QLatin1String(step)));
        ASSERT_TRUE(key(QStringLiteral("ctrl+comma")));

        QString shown;
        ASSERT_TRUE(test::waitUntil([&] { return !(shown = onlySettingsWindow()).isEmpty(); }))
            << panelWindows().join(QLatin1Char(' ')).toStdString();
        EXPECT_NE(shown, panel);
        if (!window.isEmpty()) {
            EXPECT_EQ(shown, window) << "the open window, not a second one";
        }
        window = shown;
        EXPECT_EQ(clientSize(window), std::optional<QSize>(kSettingsSize));
        EXPECT_TRUE(test::waitUntil([&] { return activeWindow() == window; }))
            << "active " << activeWindow().toStdString() << ", settings " << window.toStdString();
        screenshot(QStringLiteral("settings-scene-2-%1.png").arg(QLatin1String(step)));

        // The group hot key brings the panel up over the open window.
        ASSERT_TRUE(key(QStringLiteral("alt+shift+1")));
        ASSERT_TRUE(test::waitUntil([&] { return !panelWindow().isEmpty(); }));
        EXPECT_EQ(settingsWindows(), QStringList{window});
    }
}

// However the window is closed, the program goes on: its name stays on the bus, its hot key still
// brings up the panel, and the next open makes a fresh window at the first size.
TEST_F(SettingsSceneDisplayTest, ClosingTheWindowKeepsTheProgramRunning) {
    struct Case {
        const char* name;
        const char* shot;
        std::function<bool(const QString& window)> close;
    };
    const Case cases[] = {
        {"the window manager's close", "wm-close",
         [](const QString& window) {
             return test::runToEnd(QStringLiteral("wmctrl"),
                                   {QStringLiteral("-i"), QStringLiteral("-c"), window})
                 .has_value();
         }},
        {"Alt+F4", "alt-f4", [](const QString&) { return key(QStringLiteral("alt+F4")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString window = openFromTheTray();
        ASSERT_FALSE(window.isEmpty());

        ASSERT_TRUE(c.close(window));
        ASSERT_TRUE(test::waitUntil([&] { return !exists(window); }))
            << "the closed window is deleted, not hidden";
        EXPECT_TRUE(settingsWindows().isEmpty());
        EXPECT_EQ(program.state(), QProcess::Running);
        EXPECT_TRUE(test::busNameOwned(test::kPelloraBusName));
        screenshot(QStringLiteral("settings-scene-3-%1-closed.png").arg(QLatin1String(c.shot)));

        ASSERT_TRUE(key(QStringLiteral("alt+shift+1")));
        ASSERT_TRUE(test::waitUntil([&] { return panelWindows().size() == 1; }));
        screenshot(QStringLiteral("settings-scene-3-%1-panel.png").arg(QLatin1String(c.shot)));

        const QString fresh = openFromTheTray();
        ASSERT_FALSE(fresh.isEmpty());
        EXPECT_NE(fresh, window);
        screenshot(QStringLiteral("settings-scene-3-%1-reopened.png").arg(QLatin1String(c.shot)));
        ASSERT_TRUE(c.close(fresh));
        ASSERT_TRUE(test::waitUntil([&] { return !exists(fresh); }));
    }
}

}  // namespace
}  // namespace pellora
