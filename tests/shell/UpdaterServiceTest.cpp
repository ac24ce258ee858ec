/*
 * Drives UpdaterService and UpdaterDelegate over fake timers, alerts, workspace and update engine,
 * so that hours pass and checks end on demand. The fixture installs the fakes in the service
 * registry first; a test then builds a service of its own over them or asks for the shared one. A
 * result travels from the engine's finish through the service's handler to the fake main queue,
 * and running that queue brings up the alert. The delegate tests leave the service out and ask for
 * feed and statistics directly over the stored defaults. The last test puts the real feed engine
 * and a local server in the fake engine's place.
 */
#include "shell/UpdaterService.h"

#include "fakes/FakeAlerts.h"
#include "fakes/FakeDispatch.h"
#include "fakes/FakeUpdateEngine.h"
#include "fakes/FakeWorkspace.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "platform/linux/FeedCheckEngine.h"
#include "shell/SettingsWindow.h"
#include "shell/UpdaterDelegate.h"
#include "store/UuidText.h"
#include "support/FeedServer.h"
#include "support/QtPrinting.h"
#include "support/TestContext.h"
#include "support/Waiting.h"

#include <QSignalSpy>
#include <QUrlQuery>
#include <QWidget>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using platform::Bundle;
using platform::FeedParameter;
using platform::PropertyList;
using platform::UpdateCheckResult;
using Outcome = UpdateCheckResult::Outcome;
using Dictionary = PropertyList::Dictionary;
using test::FakeAlerts;
using test::FakeDispatch;
using test::FakeUpdateEngine;
using test::FakeWorkspace;

// Version 0.1.0 and build 5 come back word for word in the alert texts and statistics expected
// below. The port and the /p/ folder of the feed matter too: the modern feed is expected to keep
// the first and drop the second.
const Dictionary mainInfo = {{"CFBundleIdentifier", "com.ostrel.pellora"},
                             {"CFBundleShortVersionString", "0.1.0"},
                             {"CFBundleVersion", "5"},
                             {"PLUpdateFeedURL", "https://updates.example.com:8443/p/appcast.xml"}};

UpdateCheckResult available(const char* version, const char* page = "https://example.com/r",
                            const char* notes = "") {
    UpdateCheckResult result;
    result.outcome = Outcome::UpdateAvailable;
    result.item.version = QString::fromLatin1(version);
    result.item.shortVersion = QStringLiteral("0.%1").arg(QLatin1String(version));
    result.item.pageURL = QUrl(QString::fromLatin1(page));
    result.item.releaseNotesURL = QUrl(QString::fromLatin1(notes));
    return result;
}

UpdateCheckResult outcome(Outcome kind, const char* error = "") {
    UpdateCheckResult result;
    result.outcome = kind;
    result.error = QString::fromLatin1(error);
    return result;
}

class UpdaterServiceTest : public test::ContextTest {
protected:
    // The fakes have to be installed before a test first calls UpdaterService::shared(), because
    // the shared service takes its engine and timer from this registry and starts the engine at
    // once.
    UpdaterServiceTest()
        : dispatch(install<platform::Dispatch, FakeDispatch>()),
          workspace(install<platform::Workspace, FakeWorkspace>()),
          engine(install<platform::UpdateEngine, FakeUpdateEngine>()),
          alerts(install<Alerts, FakeAlerts>()) {
        services.install<platform::MainBundle>(
            std::make_unique<platform::MainBundle>(Bundle("/x/Pellora.app", mainInfo)));
    }

    template <class Interface, class Fake>
    Fake& install() {
        // The unchecked cast down holds because the object handed to the registry was made as a
        // Fake on this same line. The registry owns it; the fixture keeps just a reference.
        return static_cast<Fake&>(services.install<Interface>(std::make_unique<Fake>()));
    }

    platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

    std::unique_ptr<UpdaterDelegate> delegate(Dictionary info = mainInfo,
                                              QString systemVersion = QStringLiteral("6.1.0")) {
        // A new delegate each time, but over the same stored defaults, so whatever one delegate
        // stores is there for the next. The tests of the install id and of a restart rely on this.
        return std::make_unique<UpdaterDelegate>(Bundle("/x/Pellora.app", std::move(info)),
                                                 defaults(), std::move(systemVersion));
    }

    // A service of its own over the given engine, timer and workspace.
    std::unique_ptr<UpdaterService> serviceOver(FakeUpdateEngine& anEngine, FakeDispatch& aDispatch,
                                                FakeWorkspace& aWorkspace) {
        return std::make_unique<UpdaterService>(anEngine, delegate(), aWorkspace, aDispatch, alerts,
                                                defaults(), [this](const QUrl& url) {
                                                    // Stands in for opening a browser: the address is
                                                    // recorded and reported as opened. The lambda holds
                                                    // the fixture's this, so a service must not outlive
                                                    // the test that made it.
                                                    opened.append(url);
                                                    return true;
                                                });
    }
    std::unique_ptr<UpdaterService> service() { return serviceOver(engine, dispatch, workspace); }

    // Ends the engine's check and lets the service tell what it found.
    void finish(UpdaterService& updater, bool userInitiated, UpdateCheckResult result) {
        // A user's check goes through the service, while a background one is started on the engine
        // itself. That passes by the service's hourly look and its question whether a check is
        // due, so a test can end several background checks in a row.
        userInitiated ? updater.checkForUpdates() : engine.checkForUpdatesInBackground();
        engine.finish(std::move(result));
        // The service queues its alert rather than showing it from the engine's handler, so
        // without this step the alert journal would still be as it was before the check.
        dispatch.runMainQueue();
    }

    FakeDispatch& dispatch;
    FakeWorkspace& workspace;
    FakeUpdateEngine& engine;
    FakeAlerts& alerts;
    QList<QUrl> opened;
};

TEST_F(UpdaterServiceTest, anOverdueCheckHappensHourlyAndOnWake) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct Case {
        const char* name;
        std::optional<QDateTime> lastCheck;
        bool automatic;
        bool checks;
    };
    // A day is the limit and counts as due itself. The 23-hour case also shows that a check's age
    // isn't measured by the fake timer: that timer moves an hour before the look, and 23 + 1 = 24
    // would be due. A last check in the future is due as well, so a clock that once ran ahead
    // can't hold checks back until that date. With automatic checks off, no age makes one due.
    const Case cases[] = {
        {"25 hours ago", now.addSecs(-25 * 3600), true, true},
        {"23 hours ago", now.addSecs(-23 * 3600), true, false},
        {"a day ago", now.addSecs(-24 * 3600), true, true},
        {"never", std::nullopt, true, true},
        {"in the future", now.addSecs(2 * 3600), true, true},
        {"far in the future", now.addYears(3), true, true},
        {"off, never", std::nullopt, false, false},
        {"off, 25 hours ago", now.addSecs(-25 * 3600), false, false},
    };
    for (const bool byWake : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (byWake ? ", by wake" : ", by timer"));
            // Fresh fakes for each case, so that the check count starts at zero and no timer of an
            // earlier service is left to fire.
            FakeUpdateEngine anEngine;
            FakeDispatch aDispatch;
            FakeWorkspace aWorkspace;
            anEngine.automaticChecks = c.automatic;
            anEngine.lastCheck = c.lastCheck;
            auto updater = serviceOver(anEngine, aDispatch, aWorkspace);
            if (byWake) {
                aWorkspace.wake();
            } else {
                // Stopping one second short and then adding it pins the first look to 3600 seconds
                // exactly. The wake branch moves no time at all, so there the check can come from
                // the wake alone.
                aDispatch.advance(3599);
                EXPECT_EQ(anEngine.checkCount(), 0) << "before the hour";
                aDispatch.advance(1);
            }
            EXPECT_EQ(anEngine.checkCount(), c.checks ? 1 : 0);
            if (c.checks) {
                // The kind of check matters as much as the number: one started as a user's check
                // would also report "up to date" and failures, with nobody having asked.
                EXPECT_EQ(anEngine.journal().last(), QStringLiteral("background check"));
            }
        }
    }
}

TEST_F(UpdaterServiceTest, theHourlyLookIsArmedAgainEachTime) {
    auto updater = service();
    for (int hour = 1; hour <= 3; ++hour) {
        // No check is ended here, and still each hour starts another, so the count follows the
        // hour: 1, 2, 3. One piece of pending work afterwards means the look armed its successor
        // once and not twice.
        dispatch.advance(3600);
        EXPECT_EQ(engine.checkCount(), hour);
        EXPECT_EQ(dispatch.pendingTimedWork(), 1);
    }
    // Four delays for three looks: one armed when the service was made and one after each look.
    EXPECT_EQ(dispatch.scheduledDelays(), (std::vector<double>{3600, 3600, 3600, 3600}));
    // Turning automatic checks off stops both.
    updater->setAutomaticallyChecksForUpdates(false);
    dispatch.advance(7200);
    workspace.wake();
    EXPECT_EQ(engine.checkCount(), 3);
    // A timer still pending after this would call into a destroyed service, so the destructor has
    // to call it off.
    updater.reset();
    EXPECT_EQ(dispatch.pendingTimedWork(), 0);
}

TEST_F(UpdaterServiceTest, theMainProgramStartsTheEngineAtOnce) {
    UpdaterService& updater = UpdaterService::shared();
    EXPECT_TRUE(updater.isActive());
    // The journal holds the start and nothing else: making the shared service doesn't check for
    // updates by itself. The one piece of timed work expected below is the first hourly look.
    EXPECT_EQ(engine.journal(), QStringList{"start"});
    ASSERT_NE(engine.delegate(), nullptr);
    EXPECT_EQ(engine.delegate(), updater.delegate());
    EXPECT_TRUE(updater.canCheckForUpdates());
    EXPECT_EQ(dispatch.pendingTimedWork(), 1);
}

TEST_F(UpdaterServiceTest, insideAStandaloneGroupApplicationTheServiceIsInert) {
    // The bundle has to be replaced before shared() is called, since the service settles whether
    // it is active, and starts the engine, as soon as it is made.
    services.install<platform::MainBundle>(std::make_unique<platform::MainBundle>(Bundle(
        "/x/Work.app",
        Dictionary{{"CFBundleIdentifier", "com.pellora.agent.6F2C1D3A-8E4B-4F11-9C2D-1A2B3C4D5E6F"},
                   {"CFBundleVersion", "5"}})));
    // A check that never happened is overdue for an active service. Setting that here means the
    // silence below comes from the service being inert and not from nothing being due.
    engine.lastCheck = std::nullopt;
    // The settings pane asks for it the same way.
    UpdaterService& updater = UpdaterService::shared();
    EXPECT_FALSE(updater.isActive());
    EXPECT_EQ(updater.delegate(), nullptr);
    EXPECT_FALSE(updater.canCheckForUpdates());
    EXPECT_FALSE(updater.automaticallyChecksForUpdates());
    EXPECT_EQ(dispatch.pendingTimedWork(), 0);

    // Everything that could reach the engine is tried in turn: a user's check, the setting, a wake
    // and two hours of time. The engine's journal must stay empty, without even a start, and no
    // install id may be stored.
    updater.checkForUpdates();
    updater.setAutomaticallyChecksForUpdates(true);
    workspace.wake();
    dispatch.advance(2 * 3600);
    EXPECT_TRUE(engine.journal().isEmpty()) << engine.journal().join(", ").toStdString();
    EXPECT_FALSE(defaults().object(UpdaterDelegate::installIDKey));
}

TEST_F(UpdaterServiceTest, statisticsAreOffOnlyForAStoredFalse) {
    struct Case {
        const char* name;
        std::optional<PropertyList> share;
        bool sent;
    };
    // Statistics are opt-out, and a stored boolean false is the one value here that opts out. The
    // text "NO" and the number 0 are of other types and aren't converted, so they leave the
    // statistics on.
    const Case cases[] = {{"absent", std::nullopt, true},
                          {"true", PropertyList(true), true},
                          {"false", PropertyList(false), false},
                          {"the text NO", PropertyList("NO"), true},
                          {"zero", PropertyList(0), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An id made by an earlier case would otherwise still be stored when the "false" case
        // checks that none is made.
        defaults().removeObject(UpdaterDelegate::installIDKey);
        if (c.share) {
            defaults().set(UpdaterDelegate::shareStatisticsKey, *c.share);
        } else {
            defaults().removeObject(UpdaterDelegate::shareStatisticsKey);
        }
        auto asked = delegate();
        const std::vector<FeedParameter> parameters = asked->anonymousStatisticsParameters();
        // Read after the parameters were asked for, because asking is what makes and stores the
        // id. Read earlier, it would be empty in the cases that send.
        const std::optional<QString> id = defaults().string(UpdaterDelegate::installIDKey);
        if (!c.sent) {
            EXPECT_TRUE(parameters.empty());
            EXPECT_FALSE(defaults().object(UpdaterDelegate::installIDKey)) << "no id is made";
            continue;
        }
        ASSERT_TRUE(id);
        const std::vector<FeedParameter> expected = {
            {"appVersion", "0.1.0"}, {"appBuild", "5"}, {"osVersion", "6.1.0"}, {"installId", *id}};
        EXPECT_EQ(parameters, expected);
    }
}

TEST_F(UpdaterServiceTest, theInstallIdIsMadeOnceInUpperCase) {
    auto asked = delegate();
    EXPECT_FALSE(defaults().object(UpdaterDelegate::installIDKey));
    // Index 3 is the install id, the last of the four parameters after version, build and system.
    // Making the delegate stored nothing, as the line before shows; this first request makes the
    // id, and later ones read it back, even from another delegate.
    const QString first = asked->anonymousStatisticsParameters().at(3).value;
    EXPECT_TRUE(uuidFromString(first)) << first.toStdString();
    EXPECT_EQ(first, first.toUpper());
    EXPECT_EQ(defaults().string(UpdaterDelegate::installIDKey), first);
    EXPECT_EQ(asked->anonymousStatisticsParameters().at(3).value, first);
    EXPECT_EQ(delegate()->anonymousStatisticsParameters().at(3).value, first) << "another delegate";
}

TEST_F(UpdaterServiceTest, missingVersionsAreSentAsQuestionMarks) {
    // The second set has both keys but with a number and a boolean. Neither is text, so both give
    // "?" like the absent ones, not "1" or "true".
    const Dictionary infos[] = {
        Dictionary{}, Dictionary{{"CFBundleShortVersionString", 1}, {"CFBundleVersion", true}}};
    for (const Dictionary& info : infos) {
        const auto parameters = delegate(info)->anonymousStatisticsParameters();
        ASSERT_EQ(parameters.size(), 4u);
        EXPECT_EQ(parameters.at(0), (FeedParameter{"appVersion", "?"}));
        EXPECT_EQ(parameters.at(1), (FeedParameter{"appBuild", "?"}));
    }
}

TEST_F(UpdaterServiceTest, theOverrideIsTheArgumentAfterTheFirstSwitch) {
    struct Case {
        QStringList arguments;
        std::optional<QString> feed;
    };
    // The first switch with an argument after it decides, and that argument is taken as it stands:
    // after "--update-feed --update-feed" the override is the text "--update-feed" itself. The
    // switch has to match exactly, so neither the form with "=" nor another letter case counts.
    // The search begins after the program's name, which is why a list that starts with the switch
    // gives nothing.
    const Case cases[] = {
        {{"Pellora"}, std::nullopt},
        {{"Pellora", "--update-feed", "https://a.example/f.xml"}, "https://a.example/f.xml"},
        {{"Pellora", "-x", "--update-feed", "https://a.example/f.xml", "--update-feed",
          "https://b.example/f.xml"},
         "https://a.example/f.xml"},
        {{"Pellora", "--update-feed"}, std::nullopt},
        {{"Pellora", "--update-feed", "https://a.example/f.xml", "--update-feed"},
         "https://a.example/f.xml"},
        {{"Pellora", "--update-feed", "--update-feed", "https://a.example/f.xml"}, "--update-feed"},
        {{"Pellora", "--update-feed", "http://a.example/f.xml"}, "http://a.example/f.xml"},
        {{"Pellora", "--update-feed=https://a.example/f.xml"}, std::nullopt},
        {{"Pellora", "--Update-Feed", "https://a.example/f.xml"}, std::nullopt},
        {{"--update-feed", "https://a.example/f.xml"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(UpdaterDelegate::feedURLOverrideFrom(c.arguments), c.feed);
    }
}

TEST_F(UpdaterServiceTest, theFeedIsTheOverrideElseTheModernOneFromSystem26) {
    struct Case {
        const char* name;
        std::optional<QString> override;
        const char* systemVersion;
        Dictionary info;
        std::optional<QUrl> feed;
    };
    // Derived from the bundle's feed: scheme, host and port 8443 stay, while the path
    // /p/appcast.xml gives way as a whole to /appcast-modern.xml at the root.
    const QUrl modern(QStringLiteral("https://updates.example.com:8443/appcast-modern.xml"));
    const QUrl given(QStringLiteral("https://other.example/feed.xml"));
    Dictionary withoutFeed = mainInfo;
    withoutFeed.erase("PLUpdateFeedURL");
    // The major system version decides: 25.4.1 gives no feed of the delegate's own, 26.0.0 gives
    // the modern one, and a Linux kernel's 6.1.0 falls below the limit. Without a bundle feed
    // there is no address to derive the modern one from, so even 26 gives none. An override wins
    // on both sides of the limit and isn't checked for its scheme at this point.
    const Case cases[] = {
        {"25", std::nullopt, "25.4.1", mainInfo, std::nullopt},
        {"26", std::nullopt, "26.0.0", mainInfo, modern},
        {"27", std::nullopt, "27.2.0", mainInfo, modern},
        {"a Linux kernel", std::nullopt, "6.1.0", mainInfo, std::nullopt},
        {"26 without a bundle feed", std::nullopt, "26.0.0", withoutFeed, std::nullopt},
        {"override on 25", given.toString(), "25.0.0", mainInfo, given},
        {"override on 26", given.toString(), "26.0.0", mainInfo, given},
        {"an http override is passed on for the engine to refuse", "http://other.example/f",
         "6.1.0", mainInfo, QUrl(QStringLiteral("http://other.example/f"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto asked = delegate(c.info, QString::fromLatin1(c.systemVersion));
        // Assigned even when the case has no override, so that whatever the constructor left in
        // the field plays no part.
        asked->feedURLOverride = c.override;
        EXPECT_EQ(asked->effectiveFeedURL(), c.feed);
    }
}

TEST_F(UpdaterServiceTest, aBackgroundCheckTellsANewVersionOnce) {
    auto updater = service();
    finish(*updater, false, available("7"));
    finish(*updater, false, available("7"));
    finish(*updater, false, available("8"));
    // Both %1 markers are filled by one arg call, so 7 gives "0.7 (7)". The bars separate the
    // title, the text and the button in the fake's journal.
    const QString told = QStringLiteral(
        "inform: A new version of Pellora is available. | Pellora 0.%1 (%1) is available; you "
        "have 0.1.0 (5). | Open Release Page");
    EXPECT_EQ(alerts.journal(), (QStringList{told.arg(7), told.arg(8)}));
    // Nor after a restart.
    updater.reset();
    // A new service and a new delegate over the same stored defaults stand for the restart. The
    // version already told has to outlive the old service, or 8 would be announced again.
    auto restarted = service();
    finish(*restarted, false, available("8"));
    EXPECT_EQ(alerts.journal().size(), 2);
    // Someone who asks is told again.
    finish(*restarted, true, available("8"));
    EXPECT_EQ(alerts.journal().size(), 3);
}

TEST_F(UpdaterServiceTest, onlyAUserCheckTellsUpToDateNoFeedAndFailures) {
    QWidget settings;
    // Alerts that answer a user are expected to hang on the settings window, so one has to be
    // registered before the checks end.
    SettingsWindowRegistry::shared().setWindow(&settings);
    auto updater = service();
    const UpdateCheckResult results[] = {
        outcome(Outcome::UpToDate), outcome(Outcome::NoFeed),
        outcome(Outcome::Failed, "The update server answered 500 Internal Server Error.")};
    // The same three results go through twice, first as background checks and then as a user's.
    // Silence in the first round can therefore only be due to who asked.
    for (const UpdateCheckResult& result : results) {
        finish(*updater, false, result);
    }
    EXPECT_TRUE(alerts.journal().isEmpty());
    for (const UpdateCheckResult& result : results) {
        finish(*updater, true, result);
    }
    EXPECT_EQ(alerts.journal(),
              (QStringList{"inform: Pellora is up to date. | Version 0.1.0 (5) is the newest "
                           "version available. | ",
                           "inform: Pellora cannot check for updates. | No update feed is set for "
                           "this copy of Pellora. | ",
                           "inform: Pellora couldn't check for updates. | The update server "
                           "answered 500 Internal Server Error. | "}));
    EXPECT_EQ(alerts.parents(), (std::vector<QWidget*>{&settings, &settings, &settings}));
    finish(*updater, false, available("9"));
    EXPECT_EQ(alerts.parents().back(), nullptr) << "a background alert stands alone";
}

TEST_F(UpdaterServiceTest, theAlertWaitsForTheEnginesHandlerToReturn) {
    auto updater = service();
    updater->checkForUpdates();
    engine.finish(outcome(Outcome::UpToDate));
    // Between the engine's finish and the next turn of the main queue nothing may be shown. An
    // alert brought up inside the handler would keep the engine waiting in the middle of its own
    // signal until someone answered.
    EXPECT_TRUE(alerts.journal().isEmpty());
    dispatch.runMainQueue();
    EXPECT_EQ(alerts.journal().size(), 1);
}

TEST_F(UpdaterServiceTest, onlyHttpsReleasePagesAreOffered) {
    struct Case {
        const char* name;
        const char* page;
        const char* notes;
        std::optional<QUrl> opened;
    };
    const Case cases[] = {
        {"the page", "https://example.com/page", "https://example.com/notes",
         QUrl(QStringLiteral("https://example.com/page"))},
        {"the notes when the page is http", "http://example.com/page", "https://example.com/notes",
         QUrl(QStringLiteral("https://example.com/notes"))},
        {"none of file or custom schemes", "file:///usr/bin/xterm", "x-run:payload", std::nullopt},
        {"no host", "https:///page", "", std::nullopt},
    };
    auto updater = service();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        // The user accepts in each case of this loop, so what opens depends on the offer alone:
        // even an accepted alert must open nothing when no link was fit.
        alerts.answers = {Alerts::Answer::Accept};
        finish(*updater, true, available("7", c.page, c.notes));
        EXPECT_EQ(alerts.journal().last().endsWith(QStringLiteral("| Open Release Page")),
                  c.opened.has_value());
        EXPECT_EQ(opened, c.opened ? QList<QUrl>{*c.opened} : QList<QUrl>{});
    }
    // Dismissed: nothing opens.
    opened.clear();
    // The default page is a fit one and would be offered, so here the answer alone keeps it
    // closed.
    alerts.answers = {Alerts::Answer::Reject};
    finish(*updater, true, available("7"));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UpdaterServiceTest, longReleaseNotesAreCut) {
    auto updater = service();
    UpdateCheckResult result = available("7");
    result.item.releaseNotes = QString(5000, QLatin1Char('n'));
    finish(*updater, true, result);
    const QString shown = alerts.journal().last();
    // A run of exactly the maximum followed by an ellipsis must be there, and a run one longer
    // must not. Together the two checks pin the length of the cut; either alone would let a longer
    // or a shorter text pass.
    EXPECT_TRUE(shown.contains(QString(UpdaterService::maximumNotesLength, QLatin1Char('n')) +
                               QChar(0x2026)));
    EXPECT_FALSE(shown.contains(QString(UpdaterService::maximumNotesLength + 1, QLatin1Char('n'))));
}

TEST_F(UpdaterServiceTest, aCheckThroughTheRealEngineSendsTheParametersOnlyWhenShared) {
    test::FeedServer server;
    ASSERT_TRUE(server.listening());
    // Whatever path is asked for, the answer is a feed with build 6, one above the engine's own
    // version 5, so both rounds find an update.
    server.respond = [](const QByteArray&) {
        return test::FeedServer::Response{.body = test::feedOf({{"6", "0.6"}})};
    };
    platform::FeedCheckEngine::Configuration configuration;
    configuration.ownVersion = QStringLiteral("5");
    configuration.tls = QSslConfiguration::defaultConfiguration();
    // This replaces the list of certificate authorities with the local server's certificate, so
    // that the engine's TLS connection to it can be verified.
    configuration.tls->setCaCertificates({test::feedServerCertificate()});
    platform::FeedCheckEngine realEngine(defaults(), configuration);
    auto withOverride = delegate();
    // The override leads the real engine to the local server; without it the delegate would leave
    // the feed to the address in mainInfo.
    withOverride->feedURLOverride = server.url(QStringLiteral("/appcast.xml")).toString();
    UpdaterService updater(realEngine, std::move(withOverride), workspace, dispatch, alerts,
                           defaults());

    for (const bool share : {true, false}) {
        SCOPED_TRACE(share ? "shared" : "not shared");
        // Service, delegate and engine are the same in both rounds, so this also shows that the
        // setting is read at each check and not once at the start.
        defaults().set(UpdaterDelegate::shareStatisticsKey, share);
        // A new spy each round, made before the check starts: it can't miss the signal, and a
        // result of the round before can't end the wait early.
        QSignalSpy finished(&realEngine, &platform::UpdateEngine::checkFinished);
        updater.checkForUpdates();
        ASSERT_TRUE(test::waitUntil([&] { return finished.size() > 0; }));
        dispatch.runMainQueue();
        EXPECT_TRUE(alerts.journal().last().startsWith(
            QStringLiteral("inform: A new version of Pellora is available. | Pellora 0.6 (6)")));
        const QUrlQuery query(QUrl(QString::fromLatin1(server.targets().last())));
        // The id made in the first round is still stored by now. An empty query shows that it
        // stays at home once sharing is off.
        if (!share) {
            EXPECT_TRUE(query.isEmpty()) << server.targets().last().toStdString();
            continue;
        }
        const QList<std::pair<QString, QString>> expected = {
            {"appVersion", "0.1.0"},
            {"appBuild", "5"},
            {"osVersion", "6.1.0"},
            {"installId", *defaults().string(UpdaterDelegate::installIDKey)}};
        EXPECT_EQ(query.queryItems(), expected);
    }
}

}  // namespace
}  // namespace pellora
