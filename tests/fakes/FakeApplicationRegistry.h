/*
 * Stands in for the system's application registry: requests are journaled in order, and accepted
 * registrations are kept by bundle identifier for isRegistered() and record() to look up. Setting
 * answer to false makes registrations fail.
 */
#pragma once

#include "platform/ApplicationRegistry.h"

#include <QHash>
#include <QStringList>

#include <mutex>

namespace pellora::test {

// Keeps the records in memory and journals each request ("register <id>", "unregister <id>").
// Thread-safe.
class FakeApplicationRegistry : public platform::ApplicationRegistry {
public:
    bool registerApplication(const platform::ApplicationRegistration& registration,
                             QString* error = nullptr) override {
        std::lock_guard lock(mutex_);
        // Journaled before the answer is looked at, so refused requests appear in calls() too. A
        // refusal leaves an earlier record untouched.
        calls_.append(QStringLiteral("register ") + registration.bundleIdentifier);
        if (!answer) {
            if (error) {
                *error = QStringLiteral("refused by the test");
            }
            return false;
        }
        // Replaces an earlier record with the same identifier.
        records_.insert(registration.bundleIdentifier, registration);
        return true;
    }
    bool isRegistered(const platform::ApplicationRegistration& registration) const override {
        std::lock_guard lock(mutex_);
        const auto it = records_.constFind(registration.bundleIdentifier);
        // The whole registration must match: a changed name or action makes it count as not
        // registered.
        return it != records_.constEnd() && *it == registration;
    }
    void unregisterApplication(const QString& bundleIdentifier) override {
        std::lock_guard lock(mutex_);
        // Journaled even when there is no such record; removing a missing key does nothing.
        calls_.append(QStringLiteral("unregister ") + bundleIdentifier);
        records_.remove(bundleIdentifier);
    }

    std::optional<platform::ApplicationRegistration> record(const QString& identifier) const {
        std::lock_guard lock(mutex_);
        const auto it = records_.constFind(identifier);
        return it == records_.constEnd() ? std::nullopt : std::optional(*it);
    }
    QStringList calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    // The answer of registerApplication().
    bool answer = true;

private:
    // Mutable because the const readers lock it too.
    mutable std::mutex mutex_;
    QHash<QString, platform::ApplicationRegistration> records_;
    QStringList calls_;
};

}  // namespace pellora::test
