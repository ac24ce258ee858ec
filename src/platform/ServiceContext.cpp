#include "platform/ServiceContext.h"

#include <QtGlobal>

#include <atomic>
#include <optional>

namespace pellora {

namespace {

std::atomic<ServiceContext*> currentContext{nullptr};

ServiceContext& processContext() {
    // Deliberately never destroyed: services may be asked for during static destruction.
    static ServiceContext* context = new ServiceContext;
    return *context;
}

}  // namespace

ServiceContext::~ServiceContext() {
    clear();
}

void ServiceContext::clear() {
    // Newest first, one at a time: while a service goes, the ones built before it are still
    // there to be asked for. Whatever a destructor builds meanwhile is torn down too.
    for (;;) {
        std::optional<Entry> last;
        {
            std::lock_guard lock(mutex_);
            if (entries_.empty()) {
                return;
            }
            last = std::move(entries_.back());
            entries_.pop_back();
        }
        last->destroy();
    }
}

ServiceContext& ServiceContext::current() {
    ServiceContext* context = currentContext.load();
    return context ? *context : processContext();
}

void ServiceContext::removeLocked(std::type_index type) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->type == type) {
            Entry entry = *it;
            entries_.erase(it);
            entry.destroy();
            return;
        }
    }
}

void ServiceContext::beginCreating(std::type_index type) {
    for (const std::type_index& pending : creating_) {
        if (pending == type) {
            qFatal("ServiceContext: service %s depends on itself", type.name());
        }
    }
    creating_.push_back(type);
}

void ServiceContext::endCreating(std::type_index type) {
    std::erase(creating_, type);
}

ScopedServiceContext::ScopedServiceContext() {
    context_.previous_ = currentContext.exchange(&context_);
}

ScopedServiceContext::~ScopedServiceContext() {
    // Services torn down here may still ask for each other: keep this context current meanwhile.
    context_.clear();
    currentContext.store(context_.previous_);
}

}  // namespace pellora
