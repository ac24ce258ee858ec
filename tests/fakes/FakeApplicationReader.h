#pragma once

#include "platform/ApplicationReader.h"

#include <map>

namespace pellora::test {

// Applications the test declares by URL; every other URL is no application.
class FakeApplicationReader : public platform::ApplicationReader {
public:
    void add(const QUrl& url, platform::ApplicationInfo info) { apps_[url] = std::move(info); }

    std::optional<platform::ApplicationInfo> readApplication(const QUrl& url) const override {
        ++reads_;
        const auto it = apps_.find(url);
        return it == apps_.end() ? std::nullopt : std::optional(it->second);
    }

    int reads() const { return reads_; }

private:
    std::map<QUrl, platform::ApplicationInfo> apps_;
    mutable int reads_ = 0;
};

}  // namespace pellora::test
