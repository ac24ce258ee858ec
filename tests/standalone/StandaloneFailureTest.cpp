/*
 * Pins down the wording a failed standalone build produces, from the one-line error description,
 * through the seven-line report, to the alert that carries the report. The report draws on the
 * main bundle and the environment as they stand when it is built, so each test sets those up
 * through the fixture first. The alert is queued on the fake dispatch, so its answer must be
 * chosen before the main queue is run.
 */
#include "standalone/StandaloneFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSysInfo>

namespace pellora {
namespace {

// Compares each error with its exact text. For codesign failures the tool's own output follows an
// em dash, and an empty output drops the dash too: status 1 with {} ends at "status 1", while
// status -3 with "x: bad" gives "status -3 — x: bad".
TEST(StandaloneErrorTest, DescriptionsSayWhatFailed) {
    const QString tool = QStringLiteral("/b/Pellora.app/Contents/MacOS/codesign");
    const struct {
        StandaloneError error;
        QString description;
    } cases[] = {
        {StandaloneError::codesign(CodesignError::toolMissing(tool)),
         tool + QStringLiteral(" is missing or not executable on your computer")},
        {StandaloneError::codesign(CodesignError::failed(1, {})),
         QStringLiteral("codesign exited with status 1")},
        {StandaloneError::codesign(CodesignError::failed(-3, QStringLiteral("x: bad"))),
         QStringLiteral("codesign exited with status -3 \u2014 x: bad")},
        {StandaloneError::codesign(CodesignError::verifyFailed(2, {})),
         QStringLiteral("codesign --verify exited with status 2")},
        {StandaloneError::codesign(CodesignError::verifyFailed(1, QStringLiteral("f: modified"))),
         QStringLiteral("codesign --verify exited with status 1 \u2014 f: modified")},
        {StandaloneError::iconRenderFailed(), QStringLiteral("The app icon could not be written.")},
        {StandaloneError::bundleSyncFailed(),
         QStringLiteral("The app bundle could not be updated in place.")},
        {StandaloneError::nameInUse(QStringLiteral("/h/Applications/Pellora Groups/W.app")),
         QStringLiteral("/h/Applications/Pellora Groups/W.app is taken by something that is not "
                        "this group's app, so it was left as it is.")},
        {StandaloneError::infoPlistInvalid(),
         QStringLiteral("Pellora's Info.plist is not a dictionary, so the copy could not be given "
                        "its own identity.")},
        {StandaloneError::notABundle(),
         QStringLiteral("Pellora is not running from its app bundle, so there is nothing to "
                        "copy.")},
        {StandaloneError::passedOn(QStringLiteral("disk full")), QStringLiteral("disk full")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.description(), c.description);
    }
}

// Gives the report tests their own suite name on the shared fixture, which unsets DEVELOPER_DIR
// and swaps in the fake dispatch and alerts.
class FailureReportTest : public test::StandaloneTest {};

TEST_F(FailureReportTest, ReportHasSevenLines) {
    // Must come before the report is built: it installs the main bundle that supplies the
    // identifier, the version and the signing tool.
    const QString bundle = useSmallProgramBundle();
    const AppGroup group = AppGroup::created(QStringLiteral("Work"), QStringLiteral("x"));
    const StandaloneError error = StandaloneError::codesign(CodesignError::failed(1, {}));
    // Read from the copied Info.plist, so a version bump in the program doesn't break the expected
    // text.
    const QString version =
        *infoOf(bundle)->at(QStringLiteral("CFBundleShortVersionString")).toString();
    // The small bundle copies codesign but not codesign_allocate, hence true and false.
    EXPECT_EQ(StandaloneGroupManager::failureReport(group, error),
              QStringLiteral("Group: Work\n"
                             "Error: codesign exited with status 1\n"
                             "OS: ") +
                  QSysInfo::prettyProductName() + QStringLiteral("\nApp: com.ostrel.pellora ") +
                  version +
                  QStringLiteral("\ncodesign: true\n"
                                 "codesign_allocate: false\n"
                                 "DEVELOPER_DIR: unset"));

    // Changes the environment and the bundle after the first report, to show that a later call
    // looks at both again and keeps nothing from before.
    environment.set("DEVELOPER_DIR", QStringLiteral("/opt/dev"));
    QFile::remove(bundle + QStringLiteral("/Contents/MacOS/codesign"));
    const QStringList lines =
        StandaloneGroupManager::failureReport(group, error).split(QLatin1Char('\n'));
    // Stops the test here on a short report, because the indexes below would run past the list.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[4], QStringLiteral("codesign: false"));
    EXPECT_EQ(lines[6], QStringLiteral("DEVELOPER_DIR: /opt/dev"));
}

TEST_F(FailureReportTest, AppLineShowsQuestionMarksWithoutBundleValues) {
    // Replaces the main bundle with one built from an empty second argument, so identifier and
    // version each fall back to a question mark and the line keeps its shape.
    services.install<platform::MainBundle>(std::make_unique<platform::MainBundle>(
        platform::Bundle(home.path(QStringLiteral("bin")), {})));
    const QStringList lines =
        StandaloneGroupManager::failureReport(AppGroup::created(QStringLiteral("G"), {}),
                                              StandaloneError::notABundle())
            .split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[3], QStringLiteral("App: ? ?"));
}

TEST_F(FailureReportTest, AlertShowsTheReportAndCopiesItOnRequest) {
    useSmallProgramBundle();
    const AppGroup group = AppGroup::created(QStringLiteral("W\u00f6rk"), QStringLiteral("x"));
    // Only queues the alert; nothing is shown until runMainQueue below.
    manager().reportFailure(group, StandaloneError::bundleSyncFailed());
    EXPECT_TRUE(alerts->shown().empty()) << "shown on a later turn";
    // Button 1 is "Copy Details" in the list checked below. The answer is set first because the
    // alert is shown, and answered, while the queue runs.
    alerts->answer(1);
    dispatch->runMainQueue();
    ASSERT_EQ(alerts->shown().size(), 1u);
    const Alert& alert = alerts->shown().front();
    // Built again from the same group and error. Bundle and environment haven't changed since, so
    // it must match the alert's text exactly.
    const QString report =
        StandaloneGroupManager::failureReport(group, StandaloneError::bundleSyncFailed());
    EXPECT_EQ(alert.style, Alert::Style::Warning);
    EXPECT_EQ(alert.message,
              QStringLiteral("Couldn't make \u201cW\u00f6rk\u201d a standalone app"));
    EXPECT_EQ(alert.informativeText,
              QStringLiteral("Pellora signs every app it builds, and the signing step failed on "
                             "this computer, so nothing was installed.\n\n") +
                  report);
    EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Copy Details")}));
    // The clipboard gets the report alone, without the introductory sentence of the alert.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), report);

    // The clipboard still holds the same report from the first round, so without this marker a
    // wrong second copy would go unnoticed.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    alerts->answer(0);
    manager().reportFailure(group, StandaloneError::bundleSyncFailed());
    dispatch->runMainQueue();
    // The fake keeps earlier alerts, so two here proves the second was shown and that "OK" left
    // the clipboard alone.
    EXPECT_EQ(alerts->shown().size(), 2u);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

}  // namespace
}  // namespace pellora
