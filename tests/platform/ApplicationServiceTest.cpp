/*
 * Runs the D-Bus application service on a session bus, with caller and service both in this
 * process. One service claims the name on the main connection, while the fixture's peer connection
 * plays the second start or sends raw calls. The handlers from recording() append what they hear
 * to the fixture's lists. Handler calls and replies arrive asynchronously, so the name has to be
 * claimed first and the outcome awaited with waitUntil before a list or an error is read.
 */
#include "platform/linux/DBusApplicationService.h"
#include "support/Waiting.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <gtest/gtest.h>

#include <unistd.h>

namespace pellora::platform {
namespace {

const QString kName = QStringLiteral("com.ostrel.pellora.test");

// A second client of the test's private session bus, as another process would be.
class ApplicationServiceTest : public ::testing::Test {
protected:
    ApplicationServiceTest()
        : peer(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("peer"))) {
    }
    // connectToBus hands back an existing connection when the name is already in use, so the name
    // is dropped here for the next test to get a fresh one.
    ~ApplicationServiceTest() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("peer"));
    }

    // Returns before any answer has come; wait for isFinished() before reading the result.
    QDBusPendingCall callFromPeer(const QString& method, const QVariantList& arguments) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(kName, ApplicationService::objectPath(kName),
                                           QStringLiteral("org.freedesktop.Application"), method);
        message.setArguments(arguments);
        return peer.asyncCall(message);
    }

    ApplicationService::Handlers recording() {
        return {[this](const QVariantMap& data) { activations.append(data); },
                [this](const QString& action, const QVariantList& parameter, const QVariantMap&) {
                    actions.append(action);
                    // Wrapped in a QVariant so that one call adds one entry; appending the bare
                    // list would splice its elements in.
                    parameters.append(QVariant(parameter));
                }};
    }

    QDBusConnection peer;
    QList<QVariantMap> activations;
    QStringList actions;
    QVariantList parameters;
};

TEST_F(ApplicationServiceTest, TheFirstOwnsTheNameAndHearsTheOthers) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    DBusApplicationService first(QDBusConnection::sessionBus());
    ASSERT_EQ(first.claim(kName, recording()), ApplicationService::Claim::owned);

    // A second start is told the name is taken, and hands its start over.
    DBusApplicationService second(peer);
    EXPECT_EQ(second.claim(kName, {}), ApplicationService::Claim::taken);
    const QVariantMap data{{QStringLiteral("desktop-startup-id"), QStringLiteral("second_TIME7")}};
    EXPECT_TRUE(second.forwardActivate(kName, data));
    // A successful forward does not prove that the first's handler has run, and constFirst() needs
    // a non-empty list.
    ASSERT_TRUE(test::waitUntil([&] { return !activations.isEmpty(); }));
    EXPECT_EQ(activations.constFirst(), data);

    // Open is Activate; ActivateAction passes its parameter through untouched.
    QDBusPendingCall open = callFromPeer(
        QStringLiteral("Open"), {QStringList{QStringLiteral("file:///etc/passwd")}, QVariantMap()});
    ASSERT_TRUE(test::waitUntil([&] { return open.isFinished(); }));
    EXPECT_FALSE(open.isError());
    EXPECT_EQ(activations.size(), 2);
    EXPECT_TRUE(second.forwardActivateAction(kName, QStringLiteral("open-all"),
                                             {QVariant(QStringList{QStringLiteral("G")})}, {}));
    ASSERT_TRUE(test::waitUntil([&] { return !actions.isEmpty(); }));
    EXPECT_EQ(actions, QStringList{QStringLiteral("open-all")});
}

TEST_F(ApplicationServiceTest, AnotherUsersCallIsRefused) {
    // The second argument answers which user a caller belongs to. An id one above our own makes
    // the peer look foreign though it runs as the same user.
    DBusApplicationService service(
        QDBusConnection::sessionBus(),
        [](const QDBusConnection&, const QString&) { return std::optional<uint>(::getuid() + 1); });
    ASSERT_EQ(service.claim(kName, recording()), ApplicationService::Claim::owned);
    for (const auto& [method, arguments] :
         {std::pair{QStringLiteral("Activate"), QVariantList{QVariantMap()}},
          std::pair{
              QStringLiteral("ActivateAction"),
              QVariantList{QStringLiteral("quit"), QVariant(QVariantList()), QVariantMap()}}}) {
        QDBusPendingCall call = callFromPeer(method, arguments);
        ASSERT_TRUE(test::waitUntil([&] { return call.isFinished(); }));
        EXPECT_EQ(call.error().type(), QDBusError::AccessDenied) << method.toStdString();
    }
    // An error reply alone would not show that the handlers stayed idle.
    EXPECT_TRUE(activations.isEmpty());
    EXPECT_TRUE(actions.isEmpty());
}

TEST_F(ApplicationServiceTest, WithoutABusTheProgramRunsAlone) {
    // A connection name that was never registered gives a disconnected QDBusConnection, so there
    // is nobody to claim from or forward to.
    DBusApplicationService service(QDBusConnection(QStringLiteral("never connected")));
    EXPECT_EQ(service.claim(kName, recording()), ApplicationService::Claim::alone);
    EXPECT_FALSE(service.forwardActivate(kName, {}));
}

}  // namespace
}  // namespace pellora::platform
