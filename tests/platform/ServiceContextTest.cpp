/*
 * Exercises a context that hands out one instance per service type, built on first request or
 * installed by hand, and the scopes that make such a context current and end it again. The sample
 * services write to a shared journal when they are built and destroyed, so a test can compare the
 * whole order of events with a list. Other samples reach back into the context while they are
 * built or destroyed, which shows which context answers at that moment.
 */
#include "platform/ServiceContext.h"

#include "fakes/FakeFileLocations.h"
#include "platform/FileLocations.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pellora {
namespace {

using platform::FileLocations;
using test::FakeFileLocations;
using ::testing::ElementsAre;

// What the services of these tests did, in order.
std::vector<std::string> journal;

// A service built from the context, that says when it is built and destroyed.
template <int N>
struct Service {
    explicit Service(std::string label) : label(std::move(label)) {
        // The parameter hides the member and has been moved from by now, so the label has to be
        // read through `this`.
        journal.push_back("build " + this->label);
    }
    virtual ~Service() { journal.push_back("destroy " + label); }

    // The "made" label tells an instance built on demand from one that a test installed under a
    // label of its own.
    static std::unique_ptr<Service> create(ServiceContext&) {
        return std::make_unique<Service>("made " + std::to_string(N));
    }

    std::string label;
};

using First = Service<1>;
using Second = Service<2>;
using Third = Service<3>;

// Built from another service of its context, and uses that one again when it goes, as a service
// that unregisters from another does.
struct Dependent {
    explicit Dependent(First& first) : first(first) { journal.push_back("build dependent"); }
    // Runs while its context is being torn down. That context must still be current and still hold
    // the same First, or the lookup would give another instance and the journal would say so.
    ~Dependent() {
        First* now = &ServiceContext::current().get<First>();
        journal.push_back(now == &first ? "dependent ends with its own first"
                                        : "dependent ends with another first");
    }
    static std::unique_ptr<Dependent> create(ServiceContext& context) {
        // Asking for First here completes its construction before Dependent's begins, so
        // destruction in reverse order takes Dependent first and the reference stays valid.
        return std::make_unique<Dependent>(context.get<First>());
    }
    First& first;
};

// Takes its folder from the context it is built in.
struct RootedService {
    explicit RootedService(QString folder) : folder(std::move(folder)) {}
    static std::unique_ptr<RootedService> create(ServiceContext& context) {
        return std::make_unique<RootedService>(
            context.get<FileLocations>().applicationSupportDirectory());
    }
    QString folder;
};

struct ObjectService : QObject {
    static std::unique_ptr<ObjectService> create(ServiceContext&) {
        return std::make_unique<ObjectService>();
    }
};

class ServiceContextTest : public ::testing::Test {
protected:
    // The journal is a global that outlives each test. A test's scopes are locals of its body, so
    // their "destroy" entries are already written when TearDown clears it.
    void SetUp() override { journal.clear(); }
    void TearDown() override { journal.clear(); }
};

TEST_F(ServiceContextTest, GetBuildsOnceOnFirstUseAndFindNeverBuilds) {
    ScopedServiceContext scope;
    ServiceContext& context = scope.context();

    // Has to come before the first get(), which would build the service.
    EXPECT_EQ(context.find<First>(), nullptr);
    First& first = context.get<First>();
    First& again = context.get<First>();

    EXPECT_EQ(&first, &again);
    EXPECT_EQ(context.find<First>(), &first);
    EXPECT_EQ(&ServiceContext::current().get<First>(), &first);
    EXPECT_THAT(journal, ElementsAre("build made 1"));
}

TEST_F(ServiceContextTest, InstallReplacesAndDestroysTheEarlierInstance) {
    ScopedServiceContext scope;

    scope.install<First>(std::make_unique<First>("installed"));
    EXPECT_EQ(scope.get<First>().label, "installed");
    First& replacement = scope.install<First>(std::make_unique<First>("replacement"));
    EXPECT_EQ(&scope.get<First>(), &replacement);
    scope.get<Second>();
    scope.install<Second>(std::make_unique<Second>("fake second"));

    // A replacement is constructed as the argument of install(), so its "build" comes before the
    // "destroy" of the instance it displaces.
    EXPECT_THAT(journal, ElementsAre("build installed", "build replacement", "destroy installed",
                                     "build made 2", "build fake second", "destroy made 2"));
}

TEST_F(ServiceContextTest, AScopeRestoresThePreviousContextAndDestroysInReverseOrder) {
    ServiceContext& before = ServiceContext::current();
    {
        ScopedServiceContext outer;
        EXPECT_EQ(&ServiceContext::current(), &outer.context());
        outer.get<First>();
        {
            ScopedServiceContext inner;
            EXPECT_EQ(&ServiceContext::current(), &inner.context());
            inner.get<Second>();
            inner.install<Third>(std::make_unique<Third>("installed 3"));
            // The outer scope already has a First, yet the inner one builds its own: hence the
            // second "build made 1" below, and a "destroy made 1" on each side of "inner ended".
            inner.get<First>();
        }
        EXPECT_EQ(&ServiceContext::current(), &outer.context());
        journal.push_back("inner ended");
    }
    EXPECT_EQ(&ServiceContext::current(), &before);

    EXPECT_THAT(journal, ElementsAre("build made 1", "build made 2", "build installed 3",
                                     "build made 1", "destroy made 1", "destroy installed 3",
                                     "destroy made 2", "inner ended", "destroy made 1"));
}

TEST_F(ServiceContextTest, ADestructorStillReachesTheServicesBuiltBeforeIt) {
    {
        ScopedServiceContext scope;
        scope.get<Dependent>();
    }

    EXPECT_THAT(journal, ElementsAre("build made 1", "build dependent",
                                     "dependent ends with its own first", "destroy made 1"));
}

TEST_F(ServiceContextTest, AServiceBuiltInANestedScopeUsesThatScopesFakes) {
    ScopedServiceContext outer;
    outer.install<FileLocations>(std::make_unique<FakeFileLocations>(QStringLiteral("/outer")));
    {
        ScopedServiceContext inner;
        inner.install<FileLocations>(std::make_unique<FakeFileLocations>(QStringLiteral("/inner")));

        EXPECT_EQ(inner.get<RootedService>().folder, QStringLiteral("/inner/data"));
        EXPECT_EQ(FileLocations::shared().applicationSupportDirectory(),
                  QStringLiteral("/inner/data"));
    }
    // Checked before the get() below, which would build one: the service built in the inner scope
    // left nothing in the outer context.
    EXPECT_EQ(outer.context().find<RootedService>(), nullptr);
    EXPECT_EQ(outer.get<RootedService>().folder, QStringLiteral("/outer/data"));
}

TEST_F(ServiceContextTest, AnObjectServiceFirstAskedForOnAWorkerBelongsToTheMainThread) {
    ScopedServiceContext scope;
    ObjectService* made = nullptr;
    std::unique_ptr<QThread> worker(
        QThread::create([&] { made = &scope.context().get<ObjectService>(); }));
    worker->start();
    // The main thread blocks here without running its event loop, so the build on the worker has
    // to finish without any event being handled there.
    ASSERT_TRUE(worker->wait());

    ASSERT_NE(made, nullptr);
    // A QObject starts out in the thread that constructs it; left with the finished worker, it
    // would get no queued calls or timer events.
    EXPECT_EQ(made->thread(), QCoreApplication::instance()->thread());
}

}  // namespace
}  // namespace pellora
