/*
 * Pins down the delivery rules of NotificationCenter: post calls the observers of exactly that
 * name, synchronously and in the order they were added. Most tests register observers made by
 * record, which append a label and the notification's name to calls, so one comparison of calls
 * checks both who was called and when. The later tests change the observer list or post again
 * while a delivery is running, the cases a change to the delivery loop is most likely to break.
 * The last one checks that observers belong to the center of the current service context.
 */
#include "platform/NotificationCenter.h"

#include "support/TestContext.h"

#include <QSizeF>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace pellora {
namespace {

using platform::Notification;
using platform::NotificationCenter;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class NotificationCenterTest : public test::ContextTest {
protected:
    // Bound once, when the fixture is built; a context opened later inside a test does not change
    // what it refers to.
    NotificationCenter& center = NotificationCenter::shared();
    std::vector<QString> calls;

    // The label is copied into the observer, but calls is reached through this, so the observer
    // must not be called after the fixture is gone. Label a and name n are recorded as "a:n".
    NotificationCenter::Observer record(const QString& label) {
        return [this, label](const Notification& n) { calls.push_back(label + ':' + n.name); };
    }
};

TEST_F(NotificationCenterTest, DeliversBeforePostReturnsInRegistrationOrder) {
    center.addObserver(QStringLiteral("Pellora.showPanel"), record("a"));
    center.addObserver(QStringLiteral("Pellora.showPanel"), record("b"));
    center.addObserver(QStringLiteral("Pellora.showPanel"), record("c"));

    center.post(QStringLiteral("Pellora.showPanel"));

    EXPECT_THAT(calls,
                ElementsAre("a:Pellora.showPanel", "b:Pellora.showPanel", "c:Pellora.showPanel"));
}

TEST_F(NotificationCenterTest, PassesTheUserInfoUnchanged) {
    const QVariantMap userInfo{{QStringLiteral("groupID"), QStringLiteral("5F2B7E0C")},
                               {QStringLiteral("digit"), 3},
                               {QStringLiteral("size"), QSizeF(320, 240)}};
    std::vector<Notification> received;
    center.addObserver(QStringLiteral("Pellora.selectGroupByID"),
                       [&](const Notification& n) { received.push_back(n); });

    center.post(QStringLiteral("Pellora.selectGroupByID"), userInfo);
    center.post(QStringLiteral("Pellora.selectGroupByID"));

    // An assertion that stops the test, because the lines below index both elements.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].name, QStringLiteral("Pellora.selectGroupByID"));
    EXPECT_EQ(received[0].userInfo, userInfo);
    EXPECT_TRUE(received[1].userInfo.isEmpty());
}

TEST_F(NotificationCenterTest, NamesAreKeptApart) {
    center.addObserver(QStringLiteral("Pellora.showPanel"), record("show"));
    center.addObserver(QStringLiteral("Pellora.closePanel"), record("close"));
    // Differs from the first name only in case, and must stay silent when that one is posted.
    center.addObserver(QStringLiteral("pellora.showpanel"), record("lower"));

    center.post(QStringLiteral("Pellora.closePanel"));
    center.post(QStringLiteral("Pellora.showPanel"));
    // Has no observer at all: posting it must simply do nothing.
    center.post(QStringLiteral("Pellora.panelDesiredSizeChanged"));

    EXPECT_THAT(calls, ElementsAre("close:Pellora.closePanel", "show:Pellora.showPanel"));
}

TEST_F(NotificationCenterTest, RemovalByTokenStopsOnlyThatObserver) {
    const auto first = center.addObserver(QStringLiteral("n"), record("first"));
    center.addObserver(QStringLiteral("n"), record("second"));
    center.removeObserver(first);
    // Removing a token twice, or passing a number that did not come from addObserver, must leave
    // the other observers alone.
    center.removeObserver(first);
    center.removeObserver(12345);

    center.post(QStringLiteral("n"));

    EXPECT_THAT(calls, ElementsAre("second:n"));
}

TEST_F(NotificationCenterTest, RemovalFromInsideADeliveryTakesEffectAtOnce) {
    // The observer below needs its own token, which exists only once addObserver has returned. It
    // therefore captures these by reference, and both are filled before the first post.
    std::optional<NotificationCenter::Token> self;
    std::optional<NotificationCenter::Token> later;
    center.addObserver(QStringLiteral("n"), record("before"));
    self = center.addObserver(QStringLiteral("n"), [&](const Notification& n) {
        calls.push_back("self:" + n.name);
        center.removeObserver(*self);
        // This observer comes after the running one, so the current delivery has not reached it
        // yet and must now skip it. The first post gives before and self, the second only before.
        center.removeObserver(*later);
    });
    later = center.addObserver(QStringLiteral("n"), record("later"));

    center.post(QStringLiteral("n"));
    center.post(QStringLiteral("n"));

    EXPECT_THAT(calls, ElementsAre("before:n", "self:n", "before:n"));
}

TEST_F(NotificationCenterTest, AnObserverAddedDuringADeliveryHearsOnlyLaterPosts) {
    // Keeps the second post from registering another observer.
    bool added = false;
    center.addObserver(QStringLiteral("n"), [&](const Notification&) {
        if (!added) {
            added = true;
            center.addObserver(QStringLiteral("n"), record("added"));
        }
    });

    center.post(QStringLiteral("n"));
    EXPECT_THAT(calls, IsEmpty());
    center.post(QStringLiteral("n"));
    EXPECT_THAT(calls, ElementsAre("added:n"));
}

TEST_F(NotificationCenterTest, APostFromInsideADeliveryIsDeliveredAtOnce) {
    center.addObserver(QStringLiteral("outer"), [&](const Notification& n) {
        calls.push_back("outer begins");
        // The nested post must finish before this line returns, so the inner entry falls between
        // the two outer ones instead of being queued behind them.
        center.post(QStringLiteral("inner"), n.userInfo);
        calls.push_back("outer ends");
    });
    center.addObserver(QStringLiteral("inner"), record("observer"));

    center.post(QStringLiteral("outer"));

    EXPECT_THAT(calls, ElementsAre("outer begins", "observer:inner", "outer ends"));
}

TEST_F(NotificationCenterTest, EachContextHasItsOwnCenter) {
    center.addObserver(QStringLiteral("n"), record("outer"));
    {
        // While it lives, shared() returns a different center, where the outer observer is not
        // registered. When the block ends, shared() reaches the outer center again with its
        // observer intact.
        ScopedServiceContext inner;
        NotificationCenter& innerCenter = NotificationCenter::shared();
        EXPECT_NE(&innerCenter, &center);
        innerCenter.post(QStringLiteral("n"));
    }
    EXPECT_THAT(calls, IsEmpty());
    NotificationCenter::shared().post(QStringLiteral("n"));
    EXPECT_THAT(calls, ElementsAre("outer:n"));
}

}  // namespace
}  // namespace pellora
