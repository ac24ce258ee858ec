#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace pellora::platform {

// The observers of a notice board: each with what it listens for (`Filter`) and its callback.
// Delivery calls a snapshot of the matching observers in the order they were added, skips one
// removed meanwhile (an observer may add or remove observers while being called), and never
// holds the lock while calling. Safe to use from any thread.
template <class Filter, class Callback>
class ObserverRegistry {
public:
    using Token = std::uint64_t;

    Token add(Filter filter, Callback callback) {
        std::lock_guard lock(mutex_);
        const Token token = nextToken_++;
        entries_.push_back(
            {token, std::move(filter), std::make_shared<Callback>(std::move(callback))});
        return token;
    }

    void remove(Token token) {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [token](const Entry& e) { return e.token == token; });
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

    // Calls `call(callback)` for every observer whose filter satisfies `matches(filter)`.
    template <class Matches, class Call>
    void deliver(Matches matches, Call call) {
        std::vector<std::pair<Token, std::shared_ptr<Callback>>> targets;
        {
            std::lock_guard lock(mutex_);
            for (const Entry& entry : entries_) {
                if (matches(entry.filter)) {
                    targets.emplace_back(entry.token, entry.callback);
                }
            }
        }
        for (const auto& [token, callback] : targets) {
            if (isRegistered(token)) {
                call(*callback);
            }
        }
    }

private:
    struct Entry {
        Token token;
        Filter filter;
        std::shared_ptr<Callback> callback;
    };

    bool isRegistered(Token token) const {
        std::lock_guard lock(mutex_);
        return std::any_of(entries_.begin(), entries_.end(),
                           [token](const Entry& e) { return e.token == token; });
    }

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    Token nextToken_ = 1;
};

}  // namespace pellora::platform
