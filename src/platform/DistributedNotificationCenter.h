#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pellora {
class ServiceContext;
}

namespace pellora::platform {

// Notices between the user's processes: a name and an optional object text.
// Linux form: a D-Bus signal on the session bus. Without a bus, posting does nothing and
// observing registers nothing.
class DistributedNotificationCenter {
public:
    using Observer = std::function<void(const QString& name, const QString& object)>;
    using Token = std::uint64_t;

    virtual ~DistributedNotificationCenter() = default;

    // Delivers to every observer of `name` in every process, this one included, on each one's
    // main thread on a later turn of its event loop (never from inside post).
    virtual void post(const QString& name, const QString& object = {}) = 0;

    // Observes `name`; when `object` is given, only notices with exactly that object.
    // Returns nothing when no bus is reachable.
    virtual std::optional<Token> addObserver(const QString& name,
                                             const std::optional<QString>& object,
                                             Observer observer) = 0;
    virtual void removeObserver(Token token) = 0;

    // What one observer listens for.
    struct Interest {
        QString name;
        std::optional<QString> object;
        bool matches(const QString& postedName, const QString& postedObject) const {
            return name == postedName && (!object || *object == postedObject);
        }
    };

    static DistributedNotificationCenter& shared();
    static std::unique_ptr<DistributedNotificationCenter> create(ServiceContext& context);
};

}  // namespace pellora::platform
