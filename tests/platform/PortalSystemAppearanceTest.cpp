/*
 * Runs PortalSystemAppearance against a fake desktop portal on the session bus and checks which
 * colour scheme it reports and how often it signals a change. PortalHost owns the fake and a
 * thread for it, so the portal can answer while the test thread is blocked or busy. The test
 * thread reaches the fake through blocking calls into that thread, and settle() or a wait lets the
 * replies and signals arrive before anything is checked. A host must be registered before the
 * appearance is built, and its destructor gives up the bus name for the next test.
 */
#include "platform/linux/PortalSystemAppearance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <memory>

namespace pellora {
namespace {

using platform::ColorScheme;
using platform::PortalSystemAppearance;

// A stand-in for the desktop portal's Settings interface on the private session bus, on its own
// thread and connection. A silent one takes the calls and answers only when told to.
class FakePortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // v1 rejects ReadOne as an unknown method, which leaves Read as the only way to the value; v2
    // answers both.
    enum class Version { v1, v2 };

    QVariant value;  // what color-scheme holds; invalid: the portal does not know the key
    Version version = Version::v2;
    bool silent = false;
    // Calls taken while silent and not yet answered. Touched on the portal's thread only.
    QList<QDBusMessage> held;

public Q_SLOTS:
    QDBusVariant ReadOne(const QString& settingNamespace, const QString& key) {
        if (silent) {
            // Tells Qt not to send the return value as the reply. The message is kept because it
            // is needed to address the answer later.
            setDelayedReply(true);
            held.append(message());
            return {};
        }
        if (version == Version::v1) {
            // Once an error reply is sent, Qt drops the slot's return value, so the empty one
            // below never reaches the caller.
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method"));
            return {};
        }
        return lookUp(settingNamespace, key);
    }
    // The first version wraps the value in a second variant.
    QDBusVariant Read(const QString& settingNamespace, const QString& key) {
        // Looks at neither silent nor version, so settle() gets its reply even from a silent
        // portal.
        const QDBusVariant found = lookUp(settingNamespace, key);
        // A stored 1 goes out as a variant holding a variant holding 1, so the reader has to
        // unwrap twice.
        return QDBusVariant(QVariant::fromValue(found));
    }

Q_SIGNALS:
    void SettingChanged(const QString& settingNamespace, const QString& key,
                        const QDBusVariant& value);

private:
    QDBusVariant lookUp(const QString& settingNamespace, const QString& key) {
        // An invalid value takes the same way out as a wrong key: the caller gets an error, not an
        // empty value.
        if (settingNamespace != QLatin1String("org.freedesktop.appearance") ||
            key != QLatin1String("color-scheme") || !value.isValid()) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return {};
        }
        return QDBusVariant(value);
    }
};

// Runs a FakePortalSettings on its own thread and gives the test thread blocking access to it.
// Only one can hold the portal's bus name at a time.
class PortalHost {
public:
    PortalHost(QVariant value, FakePortalSettings::Version version, bool silent = false) {
        thread_.start();
        portal_ = new FakePortalSettings;
        portal_->value = std::move(value);
        portal_->version = version;
        portal_->silent = silent;
        // The fields are set before the move, while no other thread can see the object. From here
        // on its slots run on thread_, and the test goes through onPortalThread.
        portal_->moveToThread(&thread_);
        onPortalThread([this] {
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                                QStringLiteral("fake-portal"));
            // The object is exported before the name is claimed, so a client that finds the name
            // also finds the object. If the export fails, the name is not requested.
            registered_ =
                bus.registerObject(
                    QStringLiteral("/org/freedesktop/portal/desktop"), portal_,
                    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
                bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
        });
    }
    ~PortalHost() {
        // A QObject has to be deleted on the thread it lives on, and this blocking call needs that
        // thread's event loop, so quit comes afterwards.
        onPortalThread([this] {
            delete portal_;
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
        });
        thread_.quit();
        thread_.wait();
    }

    bool registered() const { return registered_; }

    void announce(const QString& settingNamespace, const QString& key, const QVariant& value) {
        onPortalThread([&] {
            // Stored before the signal goes out, so a read prompted by the signal sees the new
            // value. It is stored whatever key is named, and later color-scheme reads return it.
            portal_->value = value;
            Q_EMIT portal_->SettingChanged(settingNamespace, key, QDBusVariant(value));
        });
    }

    qsizetype heldCalls() {
        qsizetype count = 0;
        onPortalThread([&] { count = portal_->held.size(); });
        return count;
    }

    // Answers the calls a silent portal took.
    void answerHeld(const QVariant& value) {
        onPortalThread([&] {
            // The connection is looked up by the name given in the constructor. The value is
            // wrapped once, as ReadOne would return it.
            for (const QDBusMessage& call : std::as_const(portal_->held)) {
                QDBusConnection(QStringLiteral("fake-portal"))
                    .send(call.createReply(QVariant::fromValue(QDBusVariant(value))));
            }
            // A call may be answered only once.
            portal_->held.clear();
        });
    }

    // Returns once every answer the portal gave so far has been handled: a call to the portal on
    // the same connection comes back after them, and what they started is answered in turn.
    void settle() {
        // One round is not enough when an answer leads to another call: with v1 the error from
        // ReadOne comes back first, and the Read that follows needs a further round.
        for (int round = 0; round < 3; ++round) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.portal.Desktop"),
                QStringLiteral("/org/freedesktop/portal/desktop"),
                QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
            // An unknown setting, so the reply is an error; all that matters is that it comes
            // back.
            call << QStringLiteral("org.example.none") << QStringLiteral("none");
            QDBusConnection::sessionBus().call(call);
            // Replies that arrived during the blocking call are waiting as events for this thread
            // and are handled here.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

private:
    template <class F>
    void onPortalThread(F f) {
        // Blocks until f has run, which is why callers can capture locals by reference. Calling it
        // from the portal's own thread would deadlock.
        QMetaObject::invokeMethod(portal_, f, Qt::BlockingQueuedConnection);
    }

    QThread thread_;
    // Owned by the host but without a parent, since an object with a parent cannot be moved to
    // another thread.
    FakePortalSettings* portal_ = nullptr;
    bool registered_ = false;
};

TEST(PortalSystemAppearance, ReadsTheColourSchemeAtStart) {
    // The text "1" and true would both convert to 1, the number for dark, yet light is expected:
    // only a value of the right type counts.
    const struct {
        const char* what;
        QVariant value;
        FakePortalSettings::Version version;
        ColorScheme expected;
    } cases[] = {
        {"dark", QVariant::fromValue(1u), FakePortalSettings::Version::v2, ColorScheme::dark},
        {"light", QVariant::fromValue(2u), FakePortalSettings::Version::v2, ColorScheme::light},
        {"no preference", QVariant::fromValue(0u), FakePortalSettings::Version::v2,
         ColorScheme::light},
        {"dark through the first version's Read", QVariant::fromValue(1u),
         FakePortalSettings::Version::v1, ColorScheme::dark},
        {"a text value", QVariant(QStringLiteral("1")), FakePortalSettings::Version::v2,
         ColorScheme::light},
        {"a Boolean value", QVariant(true), FakePortalSettings::Version::v2, ColorScheme::light},
        {"the key unknown to the portal", QVariant(), FakePortalSettings::Version::v2,
         ColorScheme::light},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PortalHost portal(c.value, c.version);
        ASSERT_TRUE(portal.registered());
        PortalSystemAppearance appearance(QDBusConnection::sessionBus());
        // In place before settle() handles any reply, so the change to dark is counted.
        QSignalSpy changes(&appearance, &platform::SystemAppearance::changed);
        portal.settle();
        EXPECT_EQ(appearance.colorScheme(), c.expected);
        // Light is what it assumed until the answer came.
        EXPECT_EQ(changes.count(), c.expected == ColorScheme::dark ? 1 : 0);
    }
}

TEST(PortalSystemAppearance, NeverWaitsForAPortalThatDoesNotAnswer) {
    PortalHost portal(QVariant::fromValue(1u), FakePortalSettings::Version::v2, true);
    ASSERT_TRUE(portal.registered());
    QElapsedTimer clock;
    clock.start();
    PortalSystemAppearance appearance(QDBusConnection::sessionBus());
    // A bound for a call that blocks until its timeout (25 s), not a measure of speed.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::light);
    QSignalSpy changes(&appearance, &platform::SystemAppearance::changed);

    bool turned = false;
    QTimer::singleShot(0, [&] { turned = true; });
    // The timer shows that the event loop kept turning, and the held call shows that the request
    // did reach the portal. Light is thus checked with the question still open.
    ASSERT_TRUE(test::waitUntil([&] { return turned && portal.heldCalls() == 1; }));
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::light);

    // A late answer still counts.
    portal.answerHeld(QVariant::fromValue(1u));
    ASSERT_TRUE(test::waitUntil([&] { return changes.count() >= 1; }));
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::dark);
    // Gives a surplus change signal time to arrive before the count is checked for exactly one.
    portal.settle();
    EXPECT_EQ(changes.count(), 1);
}

TEST(PortalSystemAppearance, AChangeSignalWinsOverAnAnswerStillOnItsWay) {
    PortalHost portal(QVariant::fromValue(2u), FakePortalSettings::Version::v2, true);
    ASSERT_TRUE(portal.registered());
    PortalSystemAppearance appearance(QDBusConnection::sessionBus());
    QSignalSpy changes(&appearance, &platform::SystemAppearance::changed);
    ASSERT_TRUE(test::waitUntil([&] { return portal.heldCalls() == 1; }));

    portal.announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                    QVariant::fromValue(1u));
    // The signal must be handled before the held call is answered; otherwise the old answer could
    // arrive first and the test would prove nothing about their order.
    ASSERT_TRUE(test::waitUntil([&] { return changes.count() >= 1; }));
    // The outdated answer says light. Taking it would flip the scheme back and raise the count to
    // 2.
    portal.answerHeld(QVariant::fromValue(2u));
    portal.settle();
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::dark);
    EXPECT_EQ(changes.count(), 1);
}

TEST(PortalSystemAppearance, FollowsTheChangeSignalOfItsKeyOnly) {
    PortalHost portal(QVariant::fromValue(1u), FakePortalSettings::Version::v2);
    ASSERT_TRUE(portal.registered());
    PortalSystemAppearance appearance(QDBusConnection::sessionBus());
    // Lets the first answer turn the scheme dark before the spy exists, so that change is not
    // counted below.
    portal.settle();
    ASSERT_EQ(appearance.colorScheme(), ColorScheme::dark);
    QSignalSpy changes(&appearance, &platform::SystemAppearance::changed);

    // This signal has the right namespace with another key, and the next has the right key in
    // another namespace; only the third matches in both.
    portal.announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"),
                    QVariant::fromValue(0u));
    portal.announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"),
                    QVariant::fromValue(0u));
    portal.announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                    QVariant::fromValue(2u));
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes.count() >= 1; }));
    EXPECT_EQ(changes.count(), 1);

    EXPECT_EQ(appearance.colorScheme(), ColorScheme::light);

    portal.announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                    QVariant::fromValue(1u));
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes.count() >= 2; }));
    // The spy is not cleared, so the count includes the earlier change to light.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::dark);
}

TEST(PortalSystemAppearance, WithoutAPortalItIsLight) {
    // Holds only if no PortalHost is alive and the bus has no real portal; without this check the
    // test could read somebody else's setting.
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.portal.Desktop")));
    PortalSystemAppearance appearance(QDBusConnection::sessionBus());
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::light);

    // No bus listens at this path, so the connection itself is dead, unlike above, where the bus
    // works and just the service is absent.
    PortalSystemAppearance unconnected(QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nowhere")));
    EXPECT_EQ(unconnected.colorScheme(), ColorScheme::light);
}

}  // namespace
}  // namespace pellora

#include "PortalSystemAppearanceTest.moc"
