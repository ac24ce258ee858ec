/*
 * Tests the updates pane against a real updater service that runs over a fake engine, so clicks
 * can be followed down to the engine's journal and engine changes back up to the buttons. The
 * version text comes from the bundle, the statistics choice from the standard defaults, and the
 * automatic choice from the updater itself. Most tests call activeUpdater() first and hand its
 * result to a view, which must not outlive that updater. One test uses an inert updater to see the
 * pane with nothing behind it.
 */
#include "settings/UpdatesSettingsView.h"

#include "fakes/FakeAlerts.h"
#include "fakes/FakeUpdateEngine.h"
#include "fakes/FakeWorkspace.h"
#include "platform/Bundle.h"
#include "settings/PaneFixture.h"
#include "settings/PaneWidgets.h"
#include "shell/UpdaterDelegate.h"
#include "shell/UpdaterService.h"
#include "support/QtPrinting.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using platform::Bundle;
using platform::PropertyList;

const QString shareKey = QLatin1String(UpdaterDelegate::shareStatisticsKey);

TEST(UpdatesSettingsViewTexts, TheVersionIsTheBundlesShortVersionText) {
    // A dash stands in when the version is absent or is not text, so the number 3 is not turned
    // into "3". An empty text is still text and is shown as it is, which leaves "Version " with
    // nothing after it.
    struct Case {
        const char* what;
        PropertyList::Dictionary info;
        const char* shown;
    } cases[] = {
        {"text", {{"CFBundleShortVersionString", "0.4.2"}}, "Version 0.4.2"},
        {"absent", {}, "Version \u2014"},
        {"a number", {{"CFBundleShortVersionString", 3}}, "Version \u2014"},
        {"empty text", {{"CFBundleShortVersionString", ""}}, "Version "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UpdatesSettingsView::versionText(
                      UpdatesSettingsView::shortVersion(Bundle(QStringLiteral("/x"), c.info))),
                  QString::fromUtf8(c.shown));
    }
}

class UpdatesSettingsViewTest : public test::PaneTest {
protected:
    UpdatesSettingsViewTest() {
        // Installed before a test builds its view or updater, because Bundle::main() is read for
        // the delegate and the version label is expected to show 0.9.1.
        services.install<platform::MainBundle>(std::make_unique<platform::MainBundle>(
            Bundle(QStringLiteral("/x/Pellora.app"), {{"CFBundleIdentifier", "com.ostrel.pellora"},
                                                      {"CFBundleShortVersionString", "0.9.1"}})));
    }

    platform::UserDefaults& standard() { return platform::UserDefaults::standard(); }

    // The main program's updater over the fake engine.
    UpdaterService& activeUpdater() {
        // A second call replaces the updater and destroys the earlier one, so a reference or view
        // from the first call must be gone by then. The loop over the statistics cases keeps to
        // this, since each view ends with its pass.
        updater = std::make_unique<UpdaterService>(
            engine, std::make_unique<UpdaterDelegate>(Bundle::main(), standard()), workspace,
            *dispatch, alerts, standard(), [](const QUrl&) { return true; });
        return *updater;
    }

    test::FakeUpdateEngine engine;
    test::FakeWorkspace workspace;
    test::FakeAlerts alerts;
    // Declared after the fakes it is built on, so it is destroyed before them.
    std::unique_ptr<UpdaterService> updater;
};

// Statistics stay on unless a Boolean false is stored.
TEST_F(UpdatesSettingsViewTest, TheStatisticsChoiceIsOffOnlyForABooleanFalse) {
    // The type counts as well as the value: "NO", 0 and "false" all read as off in looser
    // conversions, yet here they leave sharing on.
    struct Case {
        std::optional<PropertyList> stored;
        bool shares;
    } cases[] = {
        {std::nullopt, true}, {true, true}, {false, false},
        {"NO", true},         {0, true},    {"false", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shares);
        // The passes share one defaults store, so the absent case has to remove the key and not
        // just skip storing it.
        if (c.stored) {
            standard().set(shareKey, *c.stored);
        } else {
            standard().removeObject(shareKey);
        }
        EXPECT_EQ(UpdatesSettingsView::shareStats(), c.shares);
        UpdatesSettingsView view(activeUpdater());
        EXPECT_EQ(view.shareToggle()->isChecked(), c.shares);
    }
}

TEST_F(UpdatesSettingsViewTest, TheStatisticsToggleWritesABooleanOnTheUsersClickOnly) {
    // A stored value of the wrong type shows as on. Building and showing the pane must leave it
    // alone and not tidy it into a Boolean.
    standard().set(shareKey, "NO");
    settle();
    const int before = writesOf(shareKey);
    UpdatesSettingsView view(activeUpdater());
    view.show();
    settle();
    EXPECT_EQ(writesOf(shareKey), before);
    EXPECT_TRUE(view.shareToggle()->isChecked());

    view.shareToggle()->checkBox()->click();
    settle();
    EXPECT_EQ(standard().object(shareKey), std::optional<PropertyList>(false));
    EXPECT_FALSE(view.shareToggle()->isChecked());
    // The choice reaches the updater's delegate without a rebuild: once sharing is off, it has no
    // parameters to send.
    EXPECT_TRUE(updater->delegate()->anonymousStatisticsParameters().empty());
    view.shareToggle()->checkBox()->click();
    settle();
    EXPECT_EQ(standard().object(shareKey), std::optional<PropertyList>(true));
    EXPECT_EQ(writesOf(shareKey) - before, 2);

    // Written elsewhere: shown, not written back.
    standard().set(shareKey, false);
    settle();
    EXPECT_FALSE(view.shareToggle()->isChecked());
    // Two clicks and the test's own store make three writes; a pane that stored the value it had
    // just been told about would make four.
    EXPECT_EQ(writesOf(shareKey) - before, 3);
}

// The button follows the updater: its value when the pane is built, then every change.
TEST_F(UpdatesSettingsViewTest, CheckNowIsEnabledExactlyWhenACheckCanStart) {
    UpdaterService& service = activeUpdater();
    // Set before the view exists, so the first check covers the value read at construction; the
    // later ones cover changes that arrive while the view is alive.
    engine.setInFlight(true);
    UpdatesSettingsView view(service);
    EXPECT_FALSE(view.canCheck());
    EXPECT_FALSE(view.checkNowButton()->isEnabled());
    engine.setInFlight(false);
    EXPECT_TRUE(view.canCheck());
    EXPECT_TRUE(view.checkNowButton()->isEnabled());

    view.checkNowButton()->click();
    // The engine is started once, before the user's check.
    EXPECT_EQ(engine.journal(), (QStringList{"start", "user check"}));
    engine.setInFlight(true);
    EXPECT_FALSE(view.checkNowButton()->isEnabled());
    // The end of a check, not just the in-flight switch, must enable the button again.
    engine.finish({});
    EXPECT_TRUE(view.checkNowButton()->isEnabled());

    // A pane opened later on the same updater starts from its current state and needs no change to
    // be told of it.
    UpdatesSettingsView fresh(service);
    EXPECT_TRUE(fresh.checkNowButton()->isEnabled());
    EXPECT_EQ(fresh.versionLabel()->text(), QStringLiteral("Version 0.9.1"));
}

TEST_F(UpdatesSettingsViewTest, TheAutomaticToggleIsTheUpdatersOwnSetting) {
    // Off before the view is built, so the unchecked toggle has to come from the engine.
    engine.automaticChecks = false;
    UpdatesSettingsView view(activeUpdater());
    view.show();
    EXPECT_FALSE(view.automaticToggle()->isChecked());
    // Showing the value must not set it: a journal entry for automatic checks here would mean that
    // the pane had written it back.
    EXPECT_EQ(engine.journal(), QStringList{"start"});

    view.automaticToggle()->click();
    EXPECT_TRUE(engine.automaticChecks);
    EXPECT_TRUE(view.automaticToggle()->isChecked());
    view.automaticToggle()->click();
    EXPECT_FALSE(engine.automaticChecks);
    EXPECT_EQ(engine.journal(),
              (QStringList{"start", "automatic checks on", "automatic checks off"}));

    // No copy is kept: shown afresh, the pane reads the updater again.
    engine.automaticChecks = true;
    view.hide();
    view.show();
    EXPECT_TRUE(view.automaticToggle()->isChecked());
    settle();
    // The choice lives in the engine, so the clicks leave no trace in the stored defaults.
    EXPECT_EQ(allWrites(), 0);
}

// A standalone group application's updater is inert: nothing to start, nothing to set.
TEST_F(UpdatesSettingsViewTest, InAnAgentThePaneStartsNothingAndOffersNothing) {
    UpdaterService inert;
    UpdatesSettingsView view(inert);
    view.show();
    EXPECT_FALSE(view.canCheck());
    EXPECT_FALSE(view.checkNowButton()->isEnabled());
    EXPECT_FALSE(view.automaticToggle()->isEnabled());
    EXPECT_FALSE(view.automaticToggle()->isChecked());
    EXPECT_FALSE(view.shareToggle()->isEnabled());
    // The statistics choice still shows its stored meaning, on when nothing is stored, although it
    // cannot be changed here.
    EXPECT_TRUE(view.shareToggle()->isChecked());
    EXPECT_EQ(view.versionLabel()->text(), QStringLiteral("Version 0.9.1"));

    // Qt ignores click() on a disabled button, so these calls check that the controls are really
    // disabled and do not merely look so.
    view.checkNowButton()->click();
    view.automaticToggle()->click();
    view.shareToggle()->checkBox()->click();
    EXPECT_TRUE(engine.journal().isEmpty());
    EXPECT_EQ(dispatch->pendingTimedWork(), 0);
    settle();
    EXPECT_EQ(allWrites(), 0);
}

TEST_F(UpdatesSettingsViewTest, Screenshot) {
    UpdatesSettingsView view(activeUpdater());
    view.resize(480, 640);
    view.show();
    // Lets pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    QDir().mkpath(QStringLiteral(PELLORA_SCREENSHOTS_DIR));
    EXPECT_TRUE(view.grab().save(QStringLiteral(PELLORA_SCREENSHOTS_DIR "/updates-pane.png")));
}

}  // namespace
}  // namespace pellora
