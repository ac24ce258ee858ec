#pragma once

#include "platform/DistributedNotificationCenter.h"
#include "platform/ObserverRegistry.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

namespace pellora::test {

class FakeDistributedNotificationCenter;

struct DistributedPosting {
    QString name;
    QString object;
    bool operator==(const DistributedPosting&) const = default;
};

// A simulated session bus shared by the fake centers of simulated processes.
// Nothing is delivered while posting: notices wait until the test calls deliver(), as the real
// bus hands them over on a later turn of the event loop. Single-threaded.
class FakeDistributedNotificationBus {
public:
    FakeDistributedNotificationBus() = default;
    FakeDistributedNotificationBus(const FakeDistributedNotificationBus&) = delete;
    FakeDistributedNotificationBus& operator=(const FakeDistributedNotificationBus&) = delete;

    // Every notice posted on this bus, in posting order, delivered or not.
    const std::vector<DistributedPosting>& posts() const { return posts_; }
    std::size_t pendingCount() const { return pending_.size(); }

    // Hands the waiting notices, in posting order, to the matching observers of every center on
    // the bus (the poster's included), and then those that observers posted meanwhile, until
    // none is left. Returns how many notices were handed over.
    std::size_t deliver();

private:
    friend class FakeDistributedNotificationCenter;

    void post(const DistributedPosting& posting);
    void attach(FakeDistributedNotificationCenter* center);
    void detach(FakeDistributedNotificationCenter* center);

    std::vector<FakeDistributedNotificationCenter*> centers_;
    std::deque<DistributedPosting> pending_;
    std::vector<DistributedPosting> posts_;
};

// One simulated process's center. Several centers on one bus are several processes.
class FakeDistributedNotificationCenter : public platform::DistributedNotificationCenter {
public:
    // A process on a bus of its own.
    FakeDistributedNotificationCenter();
    // A process on `bus`; nullptr is a process that reaches no bus (posting does nothing,
    // observing gives no token).
    explicit FakeDistributedNotificationCenter(std::shared_ptr<FakeDistributedNotificationBus> bus);
    ~FakeDistributedNotificationCenter() override;

    const std::shared_ptr<FakeDistributedNotificationBus>& bus() const { return bus_; }
    // What this center posted onto its bus.
    const std::vector<DistributedPosting>& posts() const { return posts_; }
    std::size_t observerCount() const { return observers_.size(); }

    void post(const QString& name, const QString& object = {}) override;
    std::optional<Token> addObserver(const QString& name, const std::optional<QString>& object,
                                     Observer observer) override;
    void removeObserver(Token token) override;

private:
    friend class FakeDistributedNotificationBus;

    void deliver(const DistributedPosting& posting);

    std::shared_ptr<FakeDistributedNotificationBus> bus_;
    std::vector<DistributedPosting> posts_;
    platform::ObserverRegistry<Interest, Observer> observers_;
};

}  // namespace pellora::test
