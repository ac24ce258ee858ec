/*
 * Carries a notice from one center to the observers of all centers on the same bus. A center's
 * post() only queues it; the bus's deliver() drains the queue and hands each notice to the
 * centers, which filter it by interest. Centers attach themselves on construction and detach on
 * destruction, so the raw pointers the bus keeps stay valid, and their shared ownership keeps the
 * bus alive for that last call.
 */
#include "fakes/FakeDistributedNotificationCenter.h"

namespace pellora::test {

std::size_t FakeDistributedNotificationBus::deliver() {
    std::size_t delivered = 0;
    while (!pending_.empty()) {
        // A copy, because pop_front() destroys the queued element and observers may post more
        // while this one is being handed out.
        const DistributedPosting posting = pending_.front();
        pending_.pop_front();
        // Counts notices, not observer calls: two waiting notices, the first of which makes an
        // observer post a third, give 3 even if nobody listens to the others.
        ++delivered;
        // Observers may create or destroy centers: go by a snapshot and skip the departed.
        const std::vector<FakeDistributedNotificationCenter*> centers = centers_;
        // A center attached by an observer during this pass is not in the snapshot and first hears
        // the next notice.
        for (FakeDistributedNotificationCenter* center : centers) {
            if (std::find(centers_.begin(), centers_.end(), center) != centers_.end()) {
                center->deliver(posting);
            }
        }
    }
    return delivered;
}

void FakeDistributedNotificationBus::post(const DistributedPosting& posting) {
    posts_.push_back(posting);
    pending_.push_back(posting);
}

void FakeDistributedNotificationBus::attach(FakeDistributedNotificationCenter* center) {
    centers_.push_back(center);
}

void FakeDistributedNotificationBus::detach(FakeDistributedNotificationCenter* center) {
    std::erase(centers_, center);
}

FakeDistributedNotificationCenter::FakeDistributedNotificationCenter()
    : FakeDistributedNotificationCenter(std::make_shared<FakeDistributedNotificationBus>()) {}

FakeDistributedNotificationCenter::FakeDistributedNotificationCenter(
    std::shared_ptr<FakeDistributedNotificationBus> bus)
    : bus_(std::move(bus)) {
    if (bus_) {
        bus_->attach(this);
    }
}

FakeDistributedNotificationCenter::~FakeDistributedNotificationCenter() {
    if (bus_) {
        bus_->detach(this);
    }
}

void FakeDistributedNotificationCenter::post(const QString& name, const QString& object) {
    if (!bus_) {
        return;
    }
    posts_.push_back({name, object});
    bus_->post({name, object});
}

std::optional<FakeDistributedNotificationCenter::Token>
FakeDistributedNotificationCenter::addObserver(const QString& name,
                                               const std::optional<QString>& object,
                                               Observer observer) {
    if (!bus_) {
        return std::nullopt;
    }
    return observers_.add(Interest{name, object}, std::move(observer));
}

void FakeDistributedNotificationCenter::removeObserver(Token token) {
    observers_.remove(token);
}

void FakeDistributedNotificationCenter::deliver(const DistributedPosting& posting) {
    observers_.deliver(
        [&](const Interest& interest) { return interest.matches(posting.name, posting.object); },
        [&](const Observer& observer) { observer(posting.name, posting.object); });
}

}  // namespace pellora::test
