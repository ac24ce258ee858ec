/*
 * Checks how AppLauncher starts, activates, hides, quits, reveals and looks up applications. The
 * fixture installs fakes for the platform services, and workspace, windows, notice and usage
 * counter write plain strings into one journal. A test arranges running and installed
 * applications, calls a static AppLauncher function and compares the journal with an ordered list,
 * so effects and their order are checked together. Delayed work waits in the fake dispatcher until
 * a test runs its queue or moves its clock; the polite quit of our own process also needs the real
 * Qt event loop.
 */
#include "shell/AppLauncher.h"

#include "fakes/FakeApplicationReader.h"
#include "fakes/FakeDispatch.h"
#include "fakes/FakeFileLocations.h"
#include "fakes/FakeWindowControl.h"
#include "fakes/FakeWorkspace.h"
#include "shell/AccessibilityNotice.h"
#include "shell/UsageTracker.h"
#include "support/QtPrinting.h"
#include "support/TestContext.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

namespace pellora {
namespace {

using platform::RunningApplicationPtr;
using test::CallJournal;
using test::FakeDispatch;
using test::FakeRunningApplication;
using test::FakeWindowControl;
using test::FakeWorkspace;
using ::testing::DoubleEq;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Pointwise;

const QString kAlpha = QStringLiteral("org.example.Alpha");
const QString kBeta = QStringLiteral("org.example.Beta");
const QString kGamma = QStringLiteral("org.example.Gamma");
// QuitAllTest registers the test process under this identifier, with the pid from getpid(), so
// that the launcher meets itself in a group.
const QString kOwn = QStringLiteral("com.ostrel.pellora");

QUrl entryOf(const QString& bundleID) {
    return QUrl::fromLocalFile(QStringLiteral("/apps/") + bundleID + QStringLiteral(".desktop"));
}

// The name is the part after the last dot: org.example.Alpha gives {Alpha, org.example.Alpha}.
// Order and duplicates are kept, as the hide and quit tests need.
QList<AppItem> itemsOf(const QStringList& bundleIDs) {
    QList<AppItem> items;
    for (const QString& bundleID : bundleIDs) {
        items.append({bundleID.section(QLatin1Char('.'), -1), bundleID});
    }
    return items;
}

// Notes in the journal that the accessibility notice would have been shown.
class JournalNotice : public AccessibilityNotice {
public:
    explicit JournalNotice(std::shared_ptr<CallJournal> journal) : journal_(std::move(journal)) {}
    void show() override { journal_->record(QStringLiteral("notice")); }

private:
    std::shared_ptr<CallJournal> journal_;
};

// Fakes for the workspace, the windows and the clock, all writing into one journal.
class AppLauncherTest : public test::ContextTest {
protected:
    // install() takes ownership of the fake and returns the interface; the static_cast is valid
    // because the object just passed in has that concrete type.
    AppLauncherTest()
        : workspace(static_cast<FakeWorkspace&>(
              services.install<platform::Workspace>(std::make_unique<FakeWorkspace>()))),
          windows(static_cast<FakeWindowControl&>(
              services.install<platform::WindowControl>(std::make_unique<FakeWindowControl>()))),
          dispatch(static_cast<FakeDispatch&>(
              services.install<platform::Dispatch>(std::make_unique<FakeDispatch>()))) {
        services.install<platform::FileLocations>(
            std::make_unique<test::FakeFileLocations>(home.root()));
        services.install<platform::ApplicationReader>(
            std::make_unique<test::FakeApplicationReader>());
        services.install<AccessibilityNotice>(std::make_unique<JournalNotice>(journal()));
        // Window calls share the workspace's journal; with a separate one a test could not see
        // that unminimize comes between unhide and reopen.
        windows.journal = journal();
        QObject::connect(&UsageTracker::shared(), &UsageTracker::countsChanged,
                         [this] { journal()->record(QStringLiteral("counted")); });
    }

    const std::shared_ptr<CallJournal>& journal() const { return workspace.journal(); }
    QStringList calls() const { return journal()->calls(); }

    // Runs the main queue, then moves the clock in steps of 0.01 s up to `seconds`; each call
    // is marked with the time it was made (the step it ran in).
    QStringList runTimed(double seconds) {
        // `seen` counts the journal entries already labelled. collect() labels those added since
        // with the current clock time, so an entry is listed once.
        QStringList timed;
        qsizetype seen = 0;
        auto collect = [&] {
            const QStringList all = calls();
            for (; seen < all.size(); ++seen) {
                timed.append(QString::number(dispatch.now(), 'f', 2) + QLatin1Char(' ') +
                             all[seen]);
            }
        };
        // Picks up calls made directly by the function under test. They read 0.00 like work of the
        // next turn, so a test that must tell them apart checks calls() first.
        collect();
        dispatch.runMainQueue();
        collect();
        // A delay of 0.08 s is labelled 0.08. Two decimals also hide the rounding error of
        // repeatedly adding 0.01, which a double can't hold exactly.
        while (dispatch.now() < seconds) {
            dispatch.advance(0.01);
            collect();
        }
        return timed;
    }

    FakeWorkspace& workspace;
    FakeWindowControl& windows;
    FakeDispatch& dispatch;
};

// --- launchOrActivate ---

struct LaunchCase {
    // `pid` belongs to the first Alpha instance and to window 1, `openAnswer` is the fake
    // workspace's reply to an open request, and `calls` is the complete expected journal.
    const char* name;
    bool running;
    pid_t pid;
    bool windowControl;
    bool installed;
    bool openAnswer;
    bool result;
    std::vector<const char*> calls;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LaunchCase; otherwise failures would not show the row's name.
void PrintTo(const LaunchCase& c, std::ostream* os) {
    *os << c.name;
}

class LaunchOrActivateTest : public AppLauncherTest,
                             public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(LaunchOrActivateTest, BringsForwardInOrderOrStartsOrAnswersFalse) {
    const LaunchCase& c = GetParam();
    // Never the application: no identifier, and one that differs only in case.
    workspace.addRunning(std::nullopt, 3);
    workspace.addRunning(QStringLiteral("org.example.alpha"), 4);
    if (c.running) {
        // The first Alpha carries the row's pid, the second has pid 8. No expected call mentions
        // 8: the first instance in workspace order is brought forward.
        workspace.addRunning(kAlpha, c.pid)->hidden = true;
        workspace.addRunning(kAlpha, 8);
    }
    if (c.installed) {
        workspace.install(kAlpha, entryOf(kAlpha));
    }
    workspace.openAnswer = c.openAnswer;
    windows.isAvailable = c.windowControl;
    // Window 2 belongs to the second instance and must stay untouched; `unminimize 1` is the only
    // window call expected in the table.
    windows.addWindow({1, c.pid, {}, {}, true});
    windows.addWindow({2, 8, {}, {}, true});

    EXPECT_EQ(AppLauncher::launchOrActivate(kAlpha), c.result);

    EXPECT_THAT(calls(), ElementsAreArray(c.calls));
    // value() gives 0 for a missing key, so this also shows that merely starting an application
    // isn't counted here.
    EXPECT_EQ(UsageTracker::shared().counts().value(kAlpha), c.running ? 1 : 0);
    dispatch.runUntilIdle();
    EXPECT_THAT(calls(), ElementsAreArray(c.calls)) << "nothing more later";
}

// A running application is brought forward even if it isn't installed. Without window control the
// notice takes the place of unminimize and the remaining steps still run. With pid 0 both
// unminimize and reopen are left out, although window 1 carries pid 0. If nothing runs, the result
// tells whether an installed location was found, not whether the start succeeded: a refused open
// still gives true.
INSTANTIATE_TEST_SUITE_P(
    Table, LaunchOrActivateTest,
    ::testing::Values(
        LaunchCase{"running, window control",
                   true,
                   7,
                   true,
                   true,
                   true,
                   true,
                   {"unhide org.example.Alpha 7", "unminimize 1", "reopen org.example.Alpha 7",
                    "activate org.example.Alpha 7 all", "counted"}},
        LaunchCase{"running, no window control",
                   true,
                   7,
                   false,
                   false,
                   true,
                   true,
                   {"unhide org.example.Alpha 7", "notice", "reopen org.example.Alpha 7",
                    "activate org.example.Alpha 7 all", "counted"}},
        LaunchCase{"running as pid 0: no reopen",
                   true,
                   0,
                   true,
                   true,
                   true,
                   true,
                   {"unhide org.example.Alpha 0", "activate org.example.Alpha 0 all", "counted"}},
        LaunchCase{"installed, not running",
                   false,
                   7,
                   true,
                   true,
                   true,
                   true,
                   {"open file:///apps/org.example.Alpha.desktop activates"}},
        LaunchCase{"installed, its start refused: still true",
                   false,
                   7,
                   true,
                   true,
                   false,
                   true,
                   {"open file:///apps/org.example.Alpha.desktop activates"}},
        LaunchCase{"neither running nor installed", false, 7, true, false, true, false, {}}));

// --- openAll ---

TEST_F(AppLauncherTest, OpenAllStartsEachItemInTurnOnTheNextTurnAndThenEvery80Milliseconds) {
    workspace.install(kAlpha, entryOf(kAlpha));
    workspace.install(kGamma, entryOf(kGamma));
    workspace.addRunning(kBeta, 20);

    AppLauncher::openAll(itemsOf({kAlpha, kBeta, kGamma}));

    EXPECT_THAT(calls(), IsEmpty()) << "nothing runs before the next turn";
    // The delay is the item's index times 0.08 s. The three are scheduled up front, not one by the
    // other, since the list is complete before anything ran.
    EXPECT_THAT(dispatch.scheduledDelays(),
                Pointwise(DoubleEq(), std::vector<double>{0.0, 0.08, 0.16}));
    EXPECT_THAT(runTimed(0.5),
                ElementsAre("0.00 open file:///apps/org.example.Alpha.desktop activates",
                            "0.08 unhide org.example.Beta 20", "0.08 reopen org.example.Beta 20",
                            "0.08 activate org.example.Beta 20 all", "0.08 counted",
                            "0.16 open file:///apps/org.example.Gamma.desktop activates"));
}

TEST_F(AppLauncherTest, OpenAllOfAnEmptyListOrOfUninstalledApplicationsDoesNothing) {
    AppLauncher::openAll({});
    EXPECT_THAT(dispatch.scheduledDelays(), IsEmpty());
    EXPECT_EQ(dispatch.runUntilIdle(), 0);

    // Uninstalled items still take a slot each: two pieces of work run, find nothing to activate
    // or start, and make no call.
    AppLauncher::openAll(itemsOf({kAlpha, kBeta}));
    EXPECT_EQ(dispatch.runUntilIdle(), 2);
    EXPECT_THAT(calls(), IsEmpty());
}

// --- hideAll ---

struct HideCase {
    // `arrange` is a plain function pointer, so the table's lambdas can't capture and get the
    // fakes as arguments. `delays` also includes a delay that `arrange` schedules itself.
    const char* name;
    void (*arrange)(FakeWorkspace& workspace, FakeDispatch& dispatch);
    QStringList group;
    std::vector<const char*> calls;  // over the first second, with their times
    std::vector<double> delays;
};

void PrintTo(const HideCase& c, std::ostream* os) {
    *os << c.name;
}

class HideAllTest : public AppLauncherTest, public ::testing::WithParamInterface<HideCase> {};

TEST_P(HideAllTest, HidesTheActiveLastThenReChecksAtMostThreeTimes) {
    GetParam().arrange(workspace, dispatch);
    const int scansBefore = workspace.scanCount();

    AppLauncher::hideAll(itemsOf(GetParam().group));

    EXPECT_THAT(runTimed(1.0), ElementsAreArray(GetParam().calls));
    EXPECT_THAT(dispatch.scheduledDelays(), Pointwise(DoubleEq(), GetParam().delays));
    EXPECT_EQ(dispatch.pendingTimedWork(), 0);
    // One read for the first pass and one for each re-check.
    const auto rechecks = std::count(GetParam().delays.begin(), GetParam().delays.end(), 0.15);
    // Delays of {0.1, 0.15, 0.15} hold two re-checks, so three reads are expected. The exact
    // comparison works because both sides come from the literal 0.15.
    EXPECT_EQ(workspace.scanCount() - scansBefore, 1 + rechecks);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HideAllTest,
    ::testing::Values(HideCase{"the active one last, the others in workspace order",
                               [](FakeWorkspace& workspace, FakeDispatch&) {
                                   // Alpha stands first in the workspace but is active, so it is
                                   // hidden last. The group's own order and its repeated Gamma
                                   // make no difference.
                                   workspace.addRunning(kAlpha, 1)->active = true;
                                   workspace.addRunning(kBeta, 2);
                                   workspace.addRunning(std::nullopt, 3);
                                   workspace.addRunning(kGamma, 4);
                                   // Already hidden, yet the first pass sends it a hide too. The
                                   // re-check then finds nobody visible and ends the chain.
                                   workspace.addRunning(kBeta, 5)->hidden = true;
                               },
                               {kGamma, kAlpha, kBeta, kGamma},
                               {"0.00 hide org.example.Beta 2", "0.00 hide org.example.Gamma 4",
                                "0.00 hide org.example.Beta 5", "0.00 hide org.example.Alpha 1"},
                               {0.15}},
                      HideCase{
                          "one that shows itself again each time: three re-checks, then no more",
                          [](FakeWorkspace& workspace, FakeDispatch&) {
                              workspace.addRunning(kAlpha, 1);
                              // Undoes the hide at once, so each re-check finds Beta visible: one
                              // hide at first, three more, and then the limit ends the chain with
                              // Beta still showing.
                              workspace.addRunning(kBeta, 2)->afterHide =
                                  [](FakeRunningApplication& app) { app.hidden = false; };
                          },
                          {kAlpha, kBeta},
                          {"0.00 hide org.example.Alpha 1", "0.00 hide org.example.Beta 2",
                           "0.15 hide org.example.Beta 2", "0.30 hide org.example.Beta 2",
                           "0.45 hide org.example.Beta 2"},
                          {0.15, 0.15, 0.15}},
                      HideCase{"one that shows itself once: the chain stops when all are hidden",
                               [](FakeWorkspace& workspace, FakeDispatch&) {
                                   // `shown` survives between hides: the first is undone, the
                                   // second sticks. The re-check at 0.15 s hides again and
                                   // schedules another, which finds Alpha hidden and stops.
                                   workspace.addRunning(kAlpha, 1)->afterHide =
                                       [shown = false](FakeRunningApplication& app) mutable {
                                           app.hidden = shown;
                                           shown = true;
                                       };
                               },
                               {kAlpha},
                               {"0.00 hide org.example.Alpha 1", "0.15 hide org.example.Alpha 1"},
                               {0.15, 0.15}},
                      HideCase{"nothing of the group runs: no hide, one re-check",
                               [](FakeWorkspace& workspace, FakeDispatch&) {
                                   // Neither a missing identifier nor one in another case belongs
                                   // to the group. A re-check is scheduled even so, which is how a
                                   // late starter can be caught.
                                   workspace.addRunning(std::nullopt, 3);
                                   workspace.addRunning(QStringLiteral("org.example.alpha"), 4);
                               },
                               {kAlpha},
                               {},
                               {0.15}},
                      HideCase{"one of the group started meanwhile is hidden by the next re-check",
                               [](FakeWorkspace& workspace, FakeDispatch& dispatch) {
                                   workspace.addRunning(kAlpha, 1);
                                   // Started at 0.1 s, as the next read of the list shows.
                                   dispatch.mainAfter(0.1, [&workspace] {
                                       // The re-check at 0.15 s reads the list again and hides
                                       // Gamma; Beta isn't in the group and is left alone. A last
                                       // re-check follows, hence two delays of 0.15.
                                       workspace.addRunning(kGamma, 9);
                                       workspace.addRunning(kBeta, 10);
                                   });
                               },
                               {kAlpha, kGamma},
                               {"0.00 hide org.example.Alpha 1", "0.15 hide org.example.Gamma 9"},
                               {0.1, 0.15, 0.15}}));

// --- quitAll and forceQuitAll ---

struct QuitCase {
    const char* name;
    void (*quit)(const QList<AppItem>&);
    const char* message;
};

void PrintTo(const QuitCase& c, std::ostream* os) {
    *os << c.name;
}

class QuitAllTest : public AppLauncherTest, public ::testing::WithParamInterface<QuitCase> {
protected:
    // Our own process stands first, so if its message comes last that is the launcher's doing.
    // Pids 11, 14 and 15 (no identifier, other case, not in the group) must get no message.
    QuitAllTest() {
        workspace.addRunning(kOwn, ::getpid());
        workspace.addRunning(kAlpha, 10);
        workspace.addRunning(std::nullopt, 11);
        workspace.addRunning(kBeta, 12);
        workspace.addRunning(kAlpha, 13);
        workspace.addRunning(QStringLiteral("ORG.EXAMPLE.ALPHA"), 14);
        workspace.addRunning(kGamma, 15);
    }

    QStringList others() const {
        const QString message = QString::fromLatin1(GetParam().message);
        return {message + QStringLiteral(" org.example.Alpha 10"),
                message + QStringLiteral(" org.example.Beta 12"),
                message + QStringLiteral(" org.example.Alpha 13")};
    }
};

TEST_P(QuitAllTest, OneMessagePerInstanceInWorkspaceOrder) {
    // Both applications are named twice and Beta first, yet one message per running instance is
    // expected, sent during the call and not queued.
    GetParam().quit(itemsOf({kBeta, kAlpha, kBeta, kAlpha}));
    EXPECT_EQ(calls(), others());
    EXPECT_EQ(dispatch.runUntilIdle(), 0);
}

TEST_P(QuitAllTest, OurOwnProcessInTheGroupEndsLast) {
    GetParam().quit(itemsOf({kAlpha, kOwn, kBeta}));
    const bool forced = QLatin1String(GetParam().message) == QLatin1String("forceTerminate");
    QStringList expected = others();
    if (forced) {
        // Our own process gets the forced message last; sent earlier, it would in real use end the
        // process before the others were told.
        expected.append(QStringLiteral("forceTerminate com.ostrel.pellora %1").arg(::getpid()));
    }
    EXPECT_EQ(calls(), expected);
    if (forced) {
        EXPECT_EQ(dispatch.runUntilIdle(), 0);
        return;
    }

    // The polite quit leaves the event loop on its next turn; a quit made at once, outside the
    // loop, would be lost and the guard would end it instead.
    QTimer::singleShot(0, [this] { dispatch.runMainQueue(); });
    // The guard ends the loop with code 1 after ten seconds, so a missing quit fails the test
    // instead of hanging it. A proper quit makes exec() return 0.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(calls(), expected) << "no message to ourselves";
}

INSTANTIATE_TEST_SUITE_P(Table, QuitAllTest,
                         ::testing::Values(QuitCase{"quitAll", &AppLauncher::quitAll, "terminate"},
                                           QuitCase{"forceQuitAll", &AppLauncher::forceQuitAll,
                                                    "forceTerminate"}));

// --- lookups, reveal and open ---

TEST_F(AppLauncherTest, RunningInstancesKeepWorkspaceOrderAndIdentifiersMatchExactly) {
    const auto alpha = workspace.addRunning(kAlpha, 10);
    workspace.addRunning(std::nullopt, 11);
    const auto beta = workspace.addRunning(kBeta, 12);
    const auto second = workspace.addRunning(kAlpha, 13);
    workspace.addRunning(QStringLiteral("org.example.alpha"), 14);

    // The request names Beta first, but the result follows the workspace: 10, 12, 13. The empty
    // string must not match pid 11, which has no identifier.
    EXPECT_THAT(AppLauncher::runningApps({kBeta, kAlpha, QString()}),
                ElementsAre(RunningApplicationPtr(alpha), RunningApplicationPtr(beta),
                            RunningApplicationPtr(second)));
    EXPECT_EQ(AppLauncher::runningApp(kAlpha), alpha);
    EXPECT_EQ(AppLauncher::runningApp(QStringLiteral("ORG.EXAMPLE.ALPHA")), nullptr);
    EXPECT_EQ(AppLauncher::runningApp(QString()), nullptr);
}

TEST_F(AppLauncherTest, RevealAndOpenHandTheInstalledLocationOnAndDoNothingForUnknownOnes) {
    workspace.install(kAlpha, entryOf(kAlpha));
    // Running but not installed: still unknown.
    workspace.addRunning(kBeta, 12);
    const QList<QUrl> files = {QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt")),
                               QUrl::fromLocalFile(QStringLiteral("/tmp/c.txt"))};

    // Beta runs without being installed and the other identifier differs from Alpha in case, so
    // both lack a location and neither call may reach the workspace.
    for (const QString& unknown : {kBeta, QStringLiteral("org.example.alpha")}) {
        AppLauncher::revealInFinder(unknown);
        AppLauncher::open(files, unknown);
    }
    EXPECT_THAT(calls(), IsEmpty());

    AppLauncher::revealInFinder(kAlpha);
    AppLauncher::open(files, kAlpha);
    EXPECT_THAT(calls(),
                ElementsAre("reveal file:///apps/org.example.Alpha.desktop",
                            "open file:///apps/org.example.Alpha.desktop file:///tmp/a b.txt "
                            "file:///tmp/c.txt activates"));
    EXPECT_EQ(dispatch.runUntilIdle(), 0);
}

}  // namespace
}  // namespace pellora
