/*
 * Tests an engine that fetches a release feed over HTTPS and reports in a finished signal whether
 * the feed lists a build newer than ours. A local TLS server answers through a replaceable respond
 * function and records the targets it was asked for, while a plain TCP listener counts connections
 * that must not happen. Tests change the delegate's feed and parameters between checks, and
 * check() starts one and spins the event loop until its result arrives. Engines borrow the
 * fixture's defaults and delegate, so they must not outlive it.
 */
#include "platform/linux/FeedCheckEngine.h"

#include "fakes/FakeDispatch.h"
#include "fakes/MemoryDefaultsStorage.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "support/FeedServer.h"
#include "support/QtPrinting.h"
#include "support/TestContext.h"
#include "support/Waiting.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace pellora::platform {
namespace {

using Outcome = UpdateCheckResult::Outcome;
using test::feedOf;
using test::FeedServer;
using test::feedServerCertificate;

// A plain TCP listener that counts who connects: nothing should.
class Listener {
public:
    Listener() {
        // Port 0 lets the system pick a free one, so tests running side by side do not collide;
        // port() tells which it was.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            // One signal can stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections;
                socket->close();
                socket->deleteLater();
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    // Rises only while the event loop runs, so a test that expects 0 should first give a
    // connection time to arrive.
    int connections = 0;

private:
    QTcpServer server_;
};

// Answers with whatever its fields hold at the moment of the call. Tests set them after the engine
// has started, which works because the engine asks anew for a check. A feed without a value means
// that the delegate names none.
class TestDelegate : public UpdateEngineDelegate {
public:
    std::optional<QUrl> feed;
    std::vector<FeedParameter> parameters;
    std::optional<QUrl> effectiveFeedURL() const override { return feed; }
    std::vector<FeedParameter> anonymousStatisticsParameters() override { return parameters; }
};

class FeedCheckEngineTest : public test::ContextTest {
protected:
    FeedCheckEngineTest()
        : defaults(std::make_unique<test::MemoryDefaultsStorage>(), dispatch, "com.example") {}

    // Our build 5, trusting the test server's certificate and nothing else.
    static FeedCheckEngine::Configuration configuration(bool trustTheServer = true) {
        FeedCheckEngine::Configuration configuration;
        configuration.ownVersion = QStringLiteral("5");
        configuration.systemVersion = QStringLiteral("6.1.0");
        configuration.transferTimeout = std::chrono::seconds(20);
        // Without this the engine is not told about the test server's certificate, and the TLS
        // handshake fails. One row of the feed table needs just that.
        if (trustTheServer) {
            configuration.tls = QSslConfiguration::defaultConfiguration();
            // Replaces the list of authorities rather than adding to it, so the system's own
            // certificates do not count here.
            configuration.tls->setCaCertificates({feedServerCertificate()});
        }
        return configuration;
    }

    std::unique_ptr<FeedCheckEngine> makeEngine(
        FeedCheckEngine::Configuration given = configuration()) {
        auto engine = std::make_unique<FeedCheckEngine>(defaults.standard(), std::move(given));
        // Started here because an engine refuses checks before start(). It is given the address of
        // the fixture's delegate, which later changes go through.
        engine->start(&delegate);
        return engine;
    }

    // Runs one check to its end.
    UpdateCheckResult check(FeedCheckEngine& engine, bool userInitiated = true) {
        // Connected before the check begins, since a check that is refused without a request may
        // finish at once and its signal would be missed.
        QSignalSpy finished(&engine, &UpdateEngine::checkFinished);
        userInitiated ? engine.checkForUpdates() : engine.checkForUpdatesInBackground();
        EXPECT_TRUE(test::waitUntil([&] { return finished.count() > 0; }));
        // The timeout has already been recorded as a failure above. Taking the first element of an
        // empty list is not allowed, so a default result goes back and the test can carry on.
        if (finished.isEmpty()) {
            return {};
        }
        return finished.takeFirst().at(0).value<UpdateCheckResult>();
    }

    // Declared before the defaults, whose constructor is given it: members are built in the order
    // of declaration, not in that of the initializer list.
    test::FakeDispatch dispatch;
    UserDefaultsCenter defaults;
    TestDelegate delegate;
    FeedServer server;
};

TEST_F(FeedCheckEngineTest, aFeedReadOverHttpsIsComparedWithOurBuild) {
    ASSERT_TRUE(server.listening());
    struct Case {
        const char* name;
        FeedServer::Response response;
        bool trusted;
        Outcome outcome;
        QString newest;    // for an update
        QString errorHas;  // for a failure
    };
    // One byte over the limit, the smallest size that must be refused. It is sent once with its
    // length announced and once without, so the limit has to hold for the bytes received as well
    // as for the header.
    const QByteArray oversized(FeedCheckEngine::maximumFeedSize + 1, ' ');
    // Our build is 5. Among 3, 7 and 6 the engine must choose 7, which is neither first nor last
    // in the feed. Version 5.0.1 is newer than 5, but 5.0 equals it, as missing parts count as
    // zero. A feed without releases is up to date, while text that does not parse as a feed is a
    // failure.
    const Case cases[] = {
        {"newer",
         {.body = feedOf({{"3", "0.3"}, {"7", "0.7"}, {"6", "0.6"}})},
         true,
         Outcome::UpdateAvailable,
         "7",
         {}},
        {"newer by a later number",
         {.body = feedOf({{"5.0.1", "0.5.1"}})},
         true,
         Outcome::UpdateAvailable,
         "5.0.1",
         {}},
        {"same", {.body = feedOf({{"5", "0.5"}, {"4", "0.4"}})}, true, Outcome::UpToDate, {}, {}},
        {"same written longer",
         {.body = feedOf({{"5.0", "0.5"}})},
         true,
         Outcome::UpToDate,
         {},
         {}},
        {"no releases", {.body = feedOf({})}, true, Outcome::UpToDate, {}, {}},
        {"malformed",
         {.body = "<rss><channel><item><title>cut"},
         true,
         Outcome::Failed,
         {},
         "cannot be read"},
        {"not a feed", {.body = "{\"version\": 9}"}, true, Outcome::Failed, {}, "cannot be read"},
        {"oversized, announced", {.body = oversized}, true, Outcome::Failed, {}, "larger than"},
        {"oversized, streamed",
         {.body = oversized, .contentLength = false},
         true,
         Outcome::Failed,
         {},
         "larger than"},
        {"not found",
         {.status = "404 Not Found", .body = "gone"},
         true,
         Outcome::Failed,
         {},
         "answered 404 Not Found"},
        {"a certificate the engine was not given",
         {.body = feedOf({{"7", "0.7"}})},
         false,
         Outcome::Failed,
         {},
         "could not be fetched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.respond = [&](const QByteArray&) { return c.response; };
        // A new engine for each row, because the certificates are part of the configuration handed
        // over when it is built.
        auto engine = makeEngine(configuration(c.trusted));
        delegate.feed = server.url(QStringLiteral("/appcast.xml"));
        // Clears the date a previous row may have stored; otherwise a failed check would appear to
        // have set one.
        defaults.standard().removeObject(FeedCheckEngine::lastCheckDateKey);
        // One second early, to allow for a date stored without its fraction. A check at 12:00:05.7
        // stored as 12:00:05 is still later than 12:00:04.7.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);

        const UpdateCheckResult result = check(*engine);
        EXPECT_EQ(result.outcome, c.outcome) << result.error.toStdString();
        EXPECT_TRUE(result.userInitiated);
        EXPECT_EQ(result.item.version, c.newest);
        // Rows that succeed leave errorHas empty, and every string contains an empty one, so this
        // line tests the failures only.
        EXPECT_TRUE(result.error.contains(c.errorHas)) << result.error.toStdString();
        // Only a check that read the feed counts as one.
        const std::optional<QDateTime> last = engine->lastUpdateCheckDate();
        EXPECT_EQ(last.has_value(), c.outcome != Outcome::Failed);
        if (last) {
            EXPECT_GE(*last, before);
        }
        // The engine has to be ready again after a failure too, or one bad answer would block
        // later checks.
        EXPECT_TRUE(engine->canCheckForUpdates());
    }
}

TEST_F(FeedCheckEngineTest, theNewestReleaseCarriesItsPageAndNotes) {
    server.respond = [](const QByteArray&) {
        return FeedServer::Response{.body = feedOf({{"9", "0.9"}})};
    };
    auto engine = makeEngine();
    delegate.feed = server.url(QStringLiteral("/appcast.xml"));
    // A background check, so the result must say that the user did not ask for it.
    const UpdateCheckResult result = check(*engine, false);
    ASSERT_EQ(result.outcome, Outcome::UpdateAvailable);
    EXPECT_FALSE(result.userInitiated);
    EXPECT_EQ(result.item.shortVersion, QStringLiteral("0.9"));
    EXPECT_EQ(result.item.pageURL, QUrl(QStringLiteral("https://example.com/releases/0.9")));
    EXPECT_EQ(result.item.releaseNotes, QStringLiteral("Notes of 0.9"));
}

TEST_F(FeedCheckEngineTest, theParametersArriveAsQueryItemsBesideTheFeedsOwn) {
    auto engine = makeEngine();
    server.respond = [](const QByteArray&) { return FeedServer::Response{.body = feedOf({})}; };
    // The feed address already has a query of its own, which must survive when the parameters are
    // added.
    delegate.feed = server.url(QStringLiteral("/appcast.xml?channel=stable"));
    delegate.parameters = {{"appVersion", "0.1.0"},
                           {"appBuild", "5"},
                           {"osVersion", "6.1.0"},
                           {"installId", "0A1B2C3D-0000-4000-8000-00000000000F"}};
    ASSERT_EQ(check(*engine).outcome, Outcome::UpToDate);
    ASSERT_EQ(server.targets().size(), 1);
    // The server records the target of the request line, a path and query without a host, which
    // QUrl reads as a relative address.
    const QUrl asked(QString::fromLatin1(server.targets().at(0)));
    EXPECT_EQ(asked.path(), QStringLiteral("/appcast.xml"));
    const QUrlQuery query(asked);
    const QList<std::pair<QString, QString>> expected = {
        {"channel", "stable"},
        {"appVersion", "0.1.0"},
        {"appBuild", "5"},
        {"osVersion", "6.1.0"},
        {"installId", "0A1B2C3D-0000-4000-8000-00000000000F"}};
    // Compares the lists in order, so it also proves that the feed's own item comes first, that
    // the parameters keep their order and that nothing is sent twice.
    EXPECT_EQ(query.queryItems(), expected);
}

TEST_F(FeedCheckEngineTest, onlyHttpsAddressesAreAskedAnythingElseIsRefusedUnsent) {
    Listener listener;
    const QString port = QString::number(listener.port());
    // Covers unencrypted and foreign schemes, a scheme in capitals, an https address without a
    // host, one without a scheme, and one with a space in the host. The network ones among them
    // aim at the listener, so a request sent by mistake would be counted.
    const QString addresses[] = {
        QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(port),
        QStringLiteral("HTTP://127.0.0.1:%1/appcast.xml").arg(port),
        QStringLiteral("file:///etc/passwd"),
        QStringLiteral("ftp://127.0.0.1:%1/appcast.xml").arg(port),
        QStringLiteral("https:///appcast.xml"),
        QStringLiteral("127.0.0.1:%1/appcast.xml").arg(port),
        QStringLiteral("https://exa mple.com/"),
    };
    auto engine = makeEngine();
    delegate.parameters = {{"installId", "SECRET"}};
    for (const QString& address : addresses) {
        SCOPED_TRACE(address.toStdString());
        // Strict parsing leaves the address with the space invalid instead of repairing it. The
        // delegate still names a feed in that case, so the outcome must be a failure and not
        // NoFeed.
        delegate.feed = QUrl(address, QUrl::StrictMode);
        const UpdateCheckResult result = check(*engine);
        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_TRUE(result.error.contains(QStringLiteral("not a secure (https) address")))
            << result.error.toStdString();
        EXPECT_TRUE(engine->canCheckForUpdates());
    }
    // Give a connection that was made a moment to arrive.
    QTest::qWait(100);
    EXPECT_EQ(listener.connections, 0);
    // A refused address does not count as a check, so no date is stored after the whole list.
    EXPECT_FALSE(engine->lastUpdateCheckDate());
}

TEST_F(FeedCheckEngineTest, theBundleFeedIsReadWhenTheDelegateNamesNoneAndMustBeHttpsToo) {
    Listener listener;
    for (const bool secure : {true, false}) {
        SCOPED_TRACE(secure ? "https" : "http");
        FeedCheckEngine::Configuration withBundleFeed = configuration();
        // The delegate's feed stays unset in this test, so the engine falls back to this address
        // from its configuration. It gets no special treatment: http is refused here as well.
        withBundleFeed.bundleFeedURL =
            secure ? server.url(QStringLiteral("/bundle.xml")).toString()
                   : QStringLiteral("http://127.0.0.1:%1/bundle.xml").arg(listener.port());
        auto engine = makeEngine(withBundleFeed);
        server.respond = [](const QByteArray&) { return FeedServer::Response{.body = feedOf({})}; };
        const UpdateCheckResult result = check(*engine);
        EXPECT_EQ(result.outcome, secure ? Outcome::UpToDate : Outcome::Failed);
    }
    // A single target from two rounds, since the http round sends nothing to the server either.
    EXPECT_EQ(server.targets(), QList<QByteArray>{"/bundle.xml"});
    EXPECT_EQ(listener.connections, 0);
}

TEST_F(FeedCheckEngineTest, aRedirectToHttpIsNotFollowedOneToHttpsIs) {
    Listener listener;
    // Answers by path: "/down" redirects to the plain listener, "/across" to another https address
    // on this server, and other paths get the feed itself. The second redirect leads to that last
    // case.
    server.respond = [&](const QByteArray& target) {
        FeedServer::Response response{.status = "302 Found"};
        if (target == "/down") {
            response.headers = "Location: http://127.0.0.1:" + QByteArray::number(listener.port()) +
                               "/appcast.xml\r\n";
        } else if (target == "/across") {
            response.headers = "Location: " + server.url("/appcast.xml").toEncoded() + "\r\n";
        } else {
            // Replaces the whole response, so the redirect status set above does not stick to the
            // feed.
            response = FeedServer::Response{.body = feedOf({{"8", "0.8"}})};
        }
        return response;
    };
    auto engine = makeEngine();
    delegate.feed = server.url(QStringLiteral("/down"));
    const UpdateCheckResult down = check(*engine);
    EXPECT_EQ(down.outcome, Outcome::Failed);
    EXPECT_TRUE(down.error.contains(QStringLiteral("not https"))) << down.error.toStdString();
    delegate.feed = server.url(QStringLiteral("/across"));
    // Build 8 is newer than our 5, so this outcome shows that the redirect was followed and the
    // feed behind it read.
    EXPECT_EQ(check(*engine).outcome, Outcome::UpdateAvailable);
    QTest::qWait(100);
    EXPECT_EQ(listener.connections, 0);
}

TEST_F(FeedCheckEngineTest, aClosedPortOrASilentServerIsAFailure) {
    quint16 closedPort = 0;
    {
        // Listens just long enough to learn a free port. The block closes it again, so that nobody
        // answers there when the engine connects.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    auto engine = makeEngine();
    delegate.feed = QUrl(QStringLiteral("https://127.0.0.1:%1/appcast.xml").arg(closedPort));
    const UpdateCheckResult refused = check(*engine);
    EXPECT_EQ(refused.outcome, Outcome::Failed);
    EXPECT_TRUE(refused.error.contains(QStringLiteral("could not be fetched")));

    FeedCheckEngine::Configuration impatient = configuration();
    // Overrides the 20 seconds of the shared configuration so that the test does not have to sit
    // them out. The held response keeps the connection open without an answer, and the error must
    // then differ from that of a refused connection.
    impatient.transferTimeout = std::chrono::milliseconds(300);
    auto impatientEngine = makeEngine(impatient);
    server.respond = [](const QByteArray&) { return FeedServer::Response{.hold = true}; };
    delegate.feed = server.url(QStringLiteral("/appcast.xml"));
    const UpdateCheckResult silent = check(*impatientEngine);
    EXPECT_EQ(silent.outcome, Outcome::Failed);
    EXPECT_TRUE(silent.error.contains(QStringLiteral("did not answer")))
        << silent.error.toStdString();
}

TEST_F(FeedCheckEngineTest, noCheckCanStartWhileOneIsInFlight) {
    server.respond = [](const QByteArray&) {
        // Held back until release(), which keeps the first check in flight while the test tries to
        // start others.
        return FeedServer::Response{.body = feedOf({}), .hold = true};
    };
    auto engine = makeEngine();
    delegate.feed = server.url(QStringLiteral("/appcast.xml"));
    QSignalSpy changes(engine.get(), &UpdateEngine::canCheckForUpdatesChanged);
    QSignalSpy finished(engine.get(), &UpdateEngine::checkFinished);
    ASSERT_TRUE(engine->canCheckForUpdates());
    engine->checkForUpdates();
    // Read without running the event loop in between, so the engine must become busy within the
    // call itself and not when the request goes out.
    EXPECT_FALSE(engine->canCheckForUpdates());
    ASSERT_EQ(changes.size(), 1);
    EXPECT_FALSE(changes.at(0).at(0).toBool());

    // Waits until the request has reached the server, so that there is something to release and
    // the calls below really fall in the middle of a check.
    ASSERT_TRUE(test::waitUntil([&] { return server.targets().size() == 1; }));
    // Both calls are dropped, not queued: further down there is one finished signal, one request
    // and no extra change of state.
    engine->checkForUpdatesInBackground();
    engine->checkForUpdates();
    server.release();
    ASSERT_TRUE(test::waitUntil([&] { return finished.size() > 0; }));
    EXPECT_TRUE(engine->canCheckForUpdates());
    // Two changes in all, busy and ready again, so the dropped calls did not announce anything
    // either.
    ASSERT_EQ(changes.size(), 2);
    EXPECT_TRUE(changes.at(1).at(0).toBool());
    // Leaves time for a second check to show itself before the counts are read.
    QTest::qWait(50);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(server.targets().size(), 1);
}

TEST_F(FeedCheckEngineTest, withoutAFeedNothingIsSentAndTheCheckSaysSo) {
    // Built directly because makeEngine() would have started it, and the state before start() is
    // part of the test.
    FeedCheckEngine engine(defaults.standard(), configuration());
    EXPECT_FALSE(engine.canCheckForUpdates()) << "before start";
    engine.start(&delegate);
    const UpdateCheckResult result = check(engine, false);
    // Neither the delegate nor the configuration names a feed. This is an outcome of its own and
    // not a failure, and it stores no date.
    EXPECT_EQ(result.outcome, Outcome::NoFeed);
    EXPECT_FALSE(engine.lastUpdateCheckDate());
    EXPECT_TRUE(server.targets().isEmpty());
}

// Global because Qt takes a plain function as message handler, which cannot carry state of its
// own.
int messagesSeen = 0;
void countMessage(QtMsgType, const QMessageLogContext&, const QString&) {
    ++messagesSeen;
}

TEST_F(FeedCheckEngineTest, theBuiltBundleNamesNoFeedSoNothingIsSentOrSaid) {
    const std::optional<Bundle> built = Bundle::open(QStringLiteral(PELLORA_BUNDLE_DIR));
    ASSERT_TRUE(built);
    ASSERT_TRUE(built->object(QStringLiteral("PLUpdateFeedURL"))) << "the key is there, empty";
    // The services must be in place before create(), which is given the context and has no other
    // arguments to build the engine from.
    services.install<MainBundle>(std::make_unique<MainBundle>(*built));
    services.install<Dispatch>(std::make_unique<test::FakeDispatch>());
    std::unique_ptr<UpdateEngine> engine = UpdateEngine::create(services.context());
    engine->start(&delegate);
    QSignalSpy finished(engine.get(), &UpdateEngine::checkFinished);
    messagesSeen = 0;
    // Installed around the check alone, so messages from the setup do not count. The previous
    // handler is put back before the assertions, because a failing one returns at once and would
    // leave the counter installed for later tests.
    const QtMessageHandler previous = qInstallMessageHandler(countMessage);
    engine->checkForUpdatesInBackground();
    // A fixed wait rather than one for the signal, so that a message or a second result arriving
    // late is counted too.
    QTest::qWait(50);
    qInstallMessageHandler(previous);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<UpdateCheckResult>().outcome, Outcome::NoFeed);
    EXPECT_EQ(messagesSeen, 0);
}

TEST_F(FeedCheckEngineTest, automaticChecksAreOnUnlessAFalseIsStored) {
    auto engine = makeEngine();
    struct Case {
        const char* name;
        std::optional<PropertyList> stored;
        bool on;
    };
    // Only a stored boolean false turns the checks off. The text "NO" and the number 0 are not
    // booleans and leave them on, as does a missing value.
    const Case cases[] = {{"absent", std::nullopt, true},
                          {"true", PropertyList(true), true},
                          {"false", PropertyList(false), false},
                          {"the text NO", PropertyList("NO"), true},
                          {"zero", PropertyList(0), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored) {
            defaults.standard().set(FeedCheckEngine::automaticChecksKey, *c.stored);
        } else {
            defaults.standard().removeObject(FeedCheckEngine::automaticChecksKey);
        }
        // The same engine serves all rows while the stored value changes under it, so it has to
        // read the setting on each call and must not remember it.
        EXPECT_EQ(engine->automaticallyChecksForUpdates(), c.on);
    }
    engine->setAutomaticallyChecksForUpdates(false);
    EXPECT_EQ(defaults.standard().object(FeedCheckEngine::automaticChecksKey),
              std::optional(PropertyList(false)));
    // A second engine over the same defaults sees the change, which shows that the setter stores
    // its value and does not just keep it in the engine.
    EXPECT_FALSE(makeEngine()->automaticallyChecksForUpdates());
}

}  // namespace
}  // namespace pellora::platform
