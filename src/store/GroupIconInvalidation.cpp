#include "store/GroupIconInvalidation.h"

#include "platform/ServiceContext.h"

namespace pellora {

void GroupIconInvalidation::invalidateAll() {
    // Called under the lock, so a handler being disconnected is never called afterwards.
    std::lock_guard lock(mutex_);
    if (handler_) {
        handler_();
    }
}

void GroupIconInvalidation::setHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

GroupIconInvalidation& GroupIconInvalidation::shared() {
    return ServiceContext::current().get<GroupIconInvalidation>();
}

std::unique_ptr<GroupIconInvalidation> GroupIconInvalidation::create(ServiceContext&) {
    return std::make_unique<GroupIconInvalidation>();
}

}  // namespace pellora
