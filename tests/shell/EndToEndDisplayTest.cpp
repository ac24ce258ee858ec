#include "shell/EndToEndFixture.h"

#include <QRect>

namespace pellora {
namespace {

// The built program in a home with three groups, driven from outside as a user would.
using EndToEndDisplayTest = test::EndToEndFixture;

TEST_F(EndToEndDisplayTest, StartsWithThePanelBesideTheDockOwningItsNameAndEntry) {
    ASSERT_TRUE(test::waitUntil([&] { return panelWindows().size() == 1; }))
        << panelWindows().join(QLatin1Char(' ')).toStdString();
    const std::optional<QRect> panel =
        test::windowGeometry({QStringLiteral("-id"), panelWindows().value(0)});
    const std::optional<QRect> root = test::windowGeometry({QStringLiteral("-root")});
    ASSERT_TRUE(panel && root);
    EXPECT_FALSE(panel->isEmpty());
    EXPECT_TRUE(root->contains(*panel));
    // Above the dock's reservation, not under it.
    EXPECT_LE(panel->bottom(), root->bottom() - test::kDockThickness);

    EXPECT_TRUE(test::waitUntil([&] { return test::busNameOwned(test::kPelloraBusName); }));
    EXPECT_TRUE(test::waitUntil([&] {
        return QFile::exists(home.dataHome() +
                             QStringLiteral("/applications/com.ostrel.pellora.desktop"));
    }));
    screenshot(QStringLiteral("end-to-end-1-started.png"));
}

// The group hot key brings the panel up with that group; Escape puts it away.
TEST_F(EndToEndDisplayTest, GroupHotKeyShowsThePanelAndEscapeHidesIt) {
    ASSERT_TRUE(test::waitUntil([&] { return panelWindows().size() == 1; }));
    ASSERT_TRUE(test::runToEnd(QStringLiteral("xdotool"),
                               {QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(test::waitUntil([&] { return panelWindows().isEmpty(); }));

    ASSERT_TRUE(test::runToEnd(QStringLiteral("xdotool"),
                               {QStringLiteral("key"), QStringLiteral("alt+shift+2")}));
    ASSERT_TRUE(test::waitUntil([&] { return panelWindows().size() == 1; }));
    screenshot(QStringLiteral("end-to-end-2-second-group.png"));

    ASSERT_TRUE(test::runToEnd(QStringLiteral("xdotool"),
                               {QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(test::waitUntil([&] { return panelWindows().isEmpty(); }));
    screenshot(QStringLiteral("end-to-end-2-hidden.png"));
}

// The actions service lists the home's groups, and the command line opens and quits one.
TEST_F(EndToEndDisplayTest, CommandLineLaunchesAndQuitsAGroupThroughTheService) {
    ASSERT_TRUE(test::waitUntil([&] { return test::busNameOwned(test::kPelloraBusName); }));
    const std::optional<QString> listed = test::runToEnd(
        QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                      QStringLiteral("--dest=") + test::kPelloraBusName,
                                      QStringLiteral("/com/ostrel/pellora/Groups"),
                                      QStringLiteral("com.ostrel.pellora.Groups1.ListGroups")});
    ASSERT_TRUE(listed);
    for (const char* name : {"Alpha", "Beta", "Gamma"}) {
        EXPECT_TRUE(listed->contains(QStringLiteral("\"%1\"").arg(QLatin1String(name))))
            << name << " in " << listed->toStdString();
    }

    // Both of the group's applications, one window each.
    const auto groupWindows = [] {
        return test::visibleWindows({QStringLiteral("--name"),
                                     QStringLiteral("^(%1|%2)$")
                                         .arg(test::endToEndAppIdentifier(QStringLiteral("A")),
                                              test::endToEndAppIdentifier(QStringLiteral("B")))})
            .size();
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
