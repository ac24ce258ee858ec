#include "shell/EndToEndFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>

#include <tuple>

namespace pellora {
namespace {

const QString kBetaId = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC96402");

// Where the panel must map on the 1280 by 800 screen with the 48-pixel dock along the bottom:
// centred on the screen, 8 points above the dock's reservation (its lower edge at 800 - 48 - 8),
// at the size of what it shows. Each edge rounds on its own.
// The Most Used page, and Gamma (automatic columns): the standard 600 by 340.
const QRect kStandardPanel(340, 404, 600, 340);
// Alpha, four columns: one row of two tiles, 392 by 135, beside the 200.5 of the sidebar, with
// the 46.5 of the toolbar under it, at least 300 tall: 592.5 by 300 at x 343.75.
const QRect kAlphaPanel(344, 444, 592, 300);
// Beta, one column: three rows, 116 by 377 with the toolbar 423.5 tall, at least 380 wide; its
// upper edge at 800 - (56 + 423.5) rounds to 321.
const QRect kBetaPanel(450, 321, 380, 423);

std::optional<QString> dbusCall(const QString& method, const QStringList& arguments = {}) {
    return test::runToEnd(QStringLiteral("dbus-send"),
                          QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                      QStringLiteral("--dest=") + test::kPelloraBusName,
                                      QStringLiteral("/com/ostrel/pellora/Groups"),
                                      QStringLiteral("com.ostrel.pellora.Groups1.") + method} +
                              arguments);
}

bool pressKey(const QString& key) {
    return test::runToEnd(QStringLiteral("xdotool"), {QStringLiteral("key"), key}).has_value();
}

// A left click at a point of the root window, as the user's pointer would make it.
bool clickAt(QPoint point) {
    return test::runToEnd(
               QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                QStringLiteral("click"), QStringLiteral("1")})
        .has_value();
}

QString activeWindow() {
    return test::runToEnd(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")})
        .value_or(QString())
        .trimmed();
}

// `xprop -id window property`: the property's line, empty when xprop cannot read it.
QString windowProperty(const QString& window, const char* property) {
    return test::runToEnd(QStringLiteral("xprop"),
                          {QStringLiteral("-id"), window, QString::fromLatin1(property)})
        .value_or(QString())
        .trimmed();
}

std::string described(const std::optional<QRect>& rect) {
    return rect ? QStringLiteral("%1,%2 %3x%4")
                      .arg(rect->x())
                      .arg(rect->y())
                      .arg(rect->width())
                      .arg(rect->height())
                      .toStdString()
                : std::string("nowhere");
}

QJsonObject jsonFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The built program in a home with three groups, driven from outside as a user would. Each group
// asks for its own columns, so each shows at a size of its own.
class EndToEndDisplayTest : public test::EndToEndFixture {
protected:
    QString groupsText() const override {
        QString text = EndToEndFixture::groupsText();
        text.replace(QStringLiteral(R"("name":"Alpha")"),
                     QStringLiteral(R"("name":"Alpha","popupColumns":4)"));
        text.replace(QStringLiteral(R"("name":"Beta")"),
                     QStringLiteral(R"("name":"Beta","popupColumns":1)"));
        return text;
    }

    QString panel() const { return panelWindows().value(0); }

    std::optional<QRect> panelGeometry() const {
        const QString window = panel();
        return window.isEmpty() ? std::nullopt
                                : test::windowGeometry({QStringLiteral("-id"), window});
    }

    // Waits for the panel to come to rest at `expected`; a resize runs for a fifth of a second.
    void expectPanelAt(const QRect& expected) {
        EXPECT_TRUE(test::waitUntil([&] { return panelGeometry() == expected; }))
            << "panel at " << described(panelGeometry()) << ", expected " << described(expected);
    }

    static QStringList windowsNamed(const QStringList& names) {
        QStringList identifiers;
        for (const QString& name : names) {
            identifiers << test::endToEndAppIdentifier(name);
        }
        return test::visibleWindows(
            {QStringLiteral("--name"), QStringLiteral("^(%1)$").arg(identifiers.join('|'))});
    }
};

TEST_F(EndToEndDisplayTest, StartsWithThePanelBesideTheDockOwningItsNameAndEntry) {
    ASSERT_TRUE(test::waitUntil([&] { return panelWindows().size() == 1; }))
        << panelWindows().join(QLatin1Char(' ')).toStdString();
    // The Most Used page first, with no dock point to follow: centred, just above the dock.
    expectPanelAt(kStandardPanel);
    const std::optional<QRect> root = test::windowGeometry({QStringLiteral("-root")});
    ASSERT_TRUE(root);
    EXPECT_EQ(kStandardPanel.bottom(), root->bottom() - test::kDockThickness - 8);

    const QString window = panel();
    const std::optional<QString> info =
        test::runToEnd(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->contains(QStringLiteral("Map State: IsViewable"))) << info->toStdString();
    EXPECT_TRUE(info->contains(QStringLiteral("Override Redirect State: no")))
        << info->toStdString();
    // A frameless tool window that floats over the others on every desktop, out of the taskbar
    // and the pager. Openbox keeps no sticky state: the desktop number says it.
    EXPECT_TRUE(windowProperty(window, "_NET_WM_WINDOW_TYPE")
                    .contains(QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY")))
        << windowProperty(window, "_NET_WM_WINDOW_TYPE").toStdString();
    EXPECT_EQ(windowProperty(window, "_NET_WM_DESKTOP").toStdString(),
              "_NET_WM_DESKTOP(CARDINAL) = 4294967295");
    EXPECT_TRUE(test::waitUntil([&] {
        const QString states = windowProperty(window, "_NET_WM_STATE");
        return states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")) &&
               states.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER")) &&
               states.contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
    })) << windowProperty(window, "_NET_WM_STATE").toStdString();
    // Shown at launch, it has the keyboard.
    EXPECT_TRUE(test::waitUntil([&] { return activeWindow() == window; }));

    EXPECT_TRUE(test::waitUntil([&] { return test::busNameOwned(test::kPelloraBusName); }));
    EXPECT_TRUE(test::waitUntil([&] {
        return QFile::exists(home.dataHome() +
                             QStringLiteral("/applications/com.ostrel.pellora.desktop"));
    }));
    screenshot(QStringLiteral("end-to-end-1-started.png"));
}

// The group hot keys bring the panel up with that group, at that group's size; Escape puts it
// away.
TEST_F(EndToEndDisplayTest, GroupHotKeyShowsThePanelAtTheGroupsSizeAndEscapeHidesIt) {
    ASSERT_TRUE(test::waitUntil([&] { return panelWindows().size() == 1; }));
    ASSERT_TRUE(pressKey(QStringLiteral("Escape")));
    ASSERT_TRUE(test::waitUntil([&] { return panelWindows().isEmpty(); }));

    ASSERT_TRUE(pressKey(QStringLiteral("alt+shift+2")));
    ASSERT_TRUE(test::waitUntil([&] { return panelWindows().size() == 1; }));
    expectPanelAt(kBetaPanel);
    screenshot(QStringLiteral("end-to-end-2-second-group.png"));

    // With the panel up, each key picks its group and the panel resizes about the same centre.
    for (const auto& [key, expected] :
         {std::tuple{"alt+shift+1", kAlphaPanel}, std::tuple{"alt+shift+3", kStandardPanel},
          std::tuple{"alt+shift+2", kBetaPanel}}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(pressKey(QString::fromLatin1(key)));
        expectPanelAt(expected);
        EXPECT_EQ(panelWindows().size(), 1);
    }
    screenshot(QStringLiteral("end-to-end-2-groups.png"));

    // A hot key held down holds the keyboard for as long: the panel keeps its focus meanwhile.
    ASSERT_TRUE(test::runToEnd(QStringLiteral("xdotool"),
                               {QStringLiteral("keydown"), QStringLiteral("alt+shift+1")}));
    QTest::qWait(1000);
    ASSERT_TRUE(test::runToEnd(QStringLiteral("xdotool"),
                               {QStringLiteral("keyup"), QStringLiteral("alt+shift+1")}));
    expectPanelAt(kAlphaPanel);
    EXPECT_TRUE(test::waitUntil([&] { return activeWindow() == panel(); }));
    QTest::qWait(500);
    EXPECT_EQ(panelWindows().size(), 1);
    screenshot(QStringLiteral("end-to-end-2-held-hot-key.png"));

    ASSERT_TRUE(pressKey(QStringLiteral("Escape")));
    EXPECT_TRUE(test::waitUntil([&] { return panelWindows().isEmpty(); }));
    screenshot(QStringLiteral("end-to-end-2-hidden.png"));
}

// A click on another program's window gives it the keyboard, and the panel goes.
TEST_F(EndToEndDisplayTest, AnotherProgramsWindowTakingTheKeyboardHidesThePanel) {
    ASSERT_TRUE(test::waitUntil([&] { return panelWindows().size() == 1; }));
    QProcess xterm;
    xterm.start(QStringLiteral("xterm"),
                {QStringLiteral("-geometry"), QStringLiteral("40x8+40+40"), QStringLiteral("-T"),
                 QStringLiteral("end-to-end-xterm")});
    ASSERT_TRUE(xterm.waitForStarted(5000));
    const auto xtermWindow = [] {
        return test::visibleWindows(
                   {QStringLiteral("--name"), QStringLiteral("^end-to-end-xterm$")})
            .value(0);
    };
    ASSERT_TRUE(test::waitUntil([&] { return !xtermWindow().isEmpty(); }));
    const std::optional<QRect> xtermFrame =
        test::windowGeometry({QStringLiteral("-id"), xtermWindow()});
    ASSERT_TRUE(xtermFrame);

    // The terminal has the keyboard first, so a late focus of the new window cannot hide the
    // panel the hot key brings up; the panel then takes the keyboard, clear of the terminal.
    ASSERT_TRUE(clickAt(xtermFrame->center()));
    ASSERT_TRUE(test::waitUntil([&] { return activeWindow() == xtermWindow(); }));
    ASSERT_TRUE(test::waitUntil([&] { return panelWindows().isEmpty(); }));
    ASSERT_TRUE(pressKey(QStringLiteral("alt+shift+2")));
    ASSERT_TRUE(test::waitUntil([&] { return panelWindows().size() == 1; }));
    expectPanelAt(kBetaPanel);
    ASSERT_FALSE(kBetaPanel.intersects(*xtermFrame));
    ASSERT_TRUE(test::waitUntil([&] { return activeWindow() == panel(); }));
    screenshot(QStringLiteral("end-to-end-2-beside-xterm.png"));

    ASSERT_TRUE(clickAt(xtermFrame->center()));
    EXPECT_TRUE(test::waitUntil([&] { return activeWindow() == xtermWindow(); }));
    EXPECT_TRUE(test::waitUntil([&] { return panelWindows().isEmpty(); }));
    screenshot(QStringLiteral("end-to-end-2-xterm-focused.png"));

    xterm.terminate();
    if (!xterm.waitForFinished(5000)) {
        xterm.kill();
        xterm.waitForFinished();
    }
}

// A tile starts its application; the actions service and the command line open and quit whole
// groups; the usage files count every start once the program is asked to end.
TEST_F(EndToEndDisplayTest, TilesAndGroupActionsStartApplicationsAndTheUsageFilesCountThem) {
    ASSERT_TRUE(test::waitUntil([&] { return panelWindows().size() == 1; }));
    ASSERT_TRUE(pressKey(QStringLiteral("alt+shift+1")));
    expectPanelAt(kAlphaPanel);
    // The middle of App A's tile: the grid's first, right of the sidebar and its hairline,
    // inside 16 points of margin, each tile 84 by 103.
    const QPoint tileA = kAlphaPanel.topLeft() + QPoint(200 + 16 + 42, 16 + 51);
    screenshot(QStringLiteral("end-to-end-3-alpha.png"));
    ASSERT_TRUE(clickAt(tileA));
    ASSERT_TRUE(test::waitUntil([&] { return windowsNamed({QStringLiteral("A")}).size() == 1; }));
    // Starting an application puts the panel away.
    EXPECT_TRUE(test::waitUntil([&] { return panelWindows().isEmpty(); }));
    screenshot(QStringLiteral("end-to-end-3-tile-started.png"));

    // Beta over the bus: A is brought forward, B starts.
    const std::optional<QString> launched =
        dbusCall(QStringLiteral("LaunchGroup"),
                 {QStringLiteral("string:") + kBetaId, QStringLiteral("string:Beta")});
    ASSERT_TRUE(launched);
    EXPECT_TRUE(launched->contains(QStringLiteral("\"Launching Beta.\"")))
        << launched->toStdString();
    ASSERT_TRUE(test::waitUntil([&] {
        return windowsNamed({QStringLiteral("A"), QStringLiteral("B")}).size() == 2;
    }));
    screenshot(QStringLiteral("end-to-end-3-bus-launched.png"));

    ASSERT_TRUE(dbusCall(QStringLiteral("QuitGroup"),
                         {QStringLiteral("string:") + kBetaId, QStringLiteral("string:Beta")}));
    ASSERT_TRUE(test::waitUntil([&] {
        return windowsNamed({QStringLiteral("A"), QStringLiteral("B")}).isEmpty();
    }));
    screenshot(QStringLiteral("end-to-end-3-bus-quit.png"));

    // An unknown id is refused with the not-found error and starts nothing.
    EXPECT_FALSE(dbusCall(QStringLiteral("LaunchGroup"),
                          {QStringLiteral("string:6F9619FF-8B86-D011-B42D-00C04FC964FF"),
                           QStringLiteral("string:Nothing")}));

    const std::optional<QString> gamma = test::runToEnd(
        test::kPelloraExecutable, {QStringLiteral("--launch-group"), QStringLiteral("Gamma")});
    ASSERT_TRUE(gamma);
    EXPECT_TRUE(gamma->contains(QStringLiteral("Launching Gamma."))) << gamma->toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return windowsNamed(kAppNames).size() == 3; }));
    screenshot(QStringLiteral("end-to-end-3-gamma-launched.png"));

    // The program writes what it counted as it ends.
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    const QString folder = home.dataHome() + QStringLiteral("/Pellora/");
    // A: the tile, brought forward with Beta, started with Gamma; B: with Beta and Gamma.
    QJsonObject counts = jsonFile(folder + QStringLiteral("usage-stats.json"));
    // Standalone copies that other tests start without a display belong to every session of
    // this user; this home has none of its own.
    for (const QString& key : counts.keys()) {
        if (key.startsWith(QStringLiteral("com.pellora.agent."))) {
            counts.remove(key);
        }
    }
    const QString a = test::endToEndAppIdentifier(QStringLiteral("A"));
    const QString b = test::endToEndAppIdentifier(QStringLiteral("B"));
    const QString c = test::endToEndAppIdentifier(QStringLiteral("C"));
    EXPECT_EQ(counts, (QJsonObject{{a, 3}, {b, 2}, {c, 1}}))
        << QJsonDocument(counts).toJson().toStdString();
    // All three started in one session: every pair is counted, both ways alike. (How often
    // depends on whether a quit application was gone yet when Gamma started it.)
    const QJsonObject together = jsonFile(folder + QStringLiteral("usage-cooccurrence.json"));
    for (const auto& [first, second] : {std::pair{a, b}, std::pair{a, c}, std::pair{b, c}}) {
        const int count = together.value(first).toObject().value(second).toInt();
        EXPECT_GE(count, 1) << first.toStdString() << " with " << second.toStdString();
        EXPECT_EQ(count, together.value(second).toObject().value(first).toInt());
    }
}

// The actions service lists the home's groups, and the command line opens and quits one.
TEST_F(EndToEndDisplayTest, CommandLineLaunchesAndQuitsAGroupThroughTheService) {
    ASSERT_TRUE(test::waitUntil([&] { return test::busNameOwned(test::kPelloraBusName); }));
    const std::optional<QString> listed = dbusCall(QStringLiteral("ListGroups"));
    ASSERT_TRUE(listed);
    for (const char* name : {"Alpha", "Beta", "Gamma"}) {
        EXPECT_TRUE(listed->contains(QStringLiteral("\"%1\"").arg(QLatin1String(name))))
            << name << " in " << listed->toStdString();
    }

    // Both of the group's applications, one window each.
    const auto groupWindows = [] {
        return windowsNamed({QStringLiteral("A"), QStringLiteral("B")}).size();
    };
    const std::optional<QString> launched = test::runToEnd(
        test::kPelloraExecutable, {QStringLiteral("--launch-group"), QStringLiteral("Beta")});
    ASSERT_TRUE(launched);
    EXPECT_TRUE(launched->contains(QStringLiteral("Launching Beta."))) << launched->toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return groupWindows() == 2; }));
    screenshot(QStringLiteral("end-to-end-3-launched.png"));

    const std::optional<QString> quit = test::runToEnd(
        test::kPelloraExecutable, {QStringLiteral("--quit-group"), QStringLiteral("Beta")});
    ASSERT_TRUE(quit);
    EXPECT_TRUE(test::waitUntil([&] { return groupWindows() == 0; }));
    screenshot(QStringLiteral("end-to-end-3-quit.png"));
}

}  // namespace
}  // namespace pellora
