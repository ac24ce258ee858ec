#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace pellora {
class ServiceContext;

// How the group store empties the group-icon cache after every change of the group list. The
// cache lives with the tile drawing, above the store, and connects itself here when it is made;
// until then there is nothing to empty. Any thread.
class GroupIconInvalidation {
public:
    void invalidateAll();
    // One handler at a time; an empty one disconnects. Returns once no call of the old
    // handler is running any more.
    void setHandler(std::function<void()> handler);

    static GroupIconInvalidation& shared();
    static std::unique_ptr<GroupIconInvalidation> create(ServiceContext& context);

private:
    std::mutex mutex_;
    std::function<void()> handler_;
};

}  // namespace pellora
