#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace pellora {
class ServiceContext;
}

namespace pellora::platform {

// The process as one application of the session: it owns its bus name and answers
// org.freedesktop.Application there, so a second start hands over to the first and ends.
// Linux form: QtDBus on the session bus; every call answered only for a caller of our own uid.
class ApplicationService {
public:
    struct Handlers {
        // Activate (and Open, which carries no documents for us): `platformData` may hold
        // "desktop-startup-id".
        std::function<void(const QVariantMap& platformData)> activate;
        std::function<void(const QString& action, const QVariantList& parameter,
                           const QVariantMap& platformData)>
            activateAction;
    };

    enum class Claim {
        // The name is ours; the handlers are served.
        owned,
        // Another process owns it: hand over and end.
        taken,
        // No bus, or it did not answer in time: run alone.
        alone,
    };

    virtual ~ApplicationService() = default;

    // Serves org.freedesktop.Application at the name's path, then asks for the name without
    // queueing. Waits at most claimPatienceMs for the bus.
    virtual Claim claim(const QString& busName, Handlers handlers) = 0;

    // Sends Activate or ActivateAction to the owner of `busName`, waiting at most
    // forwardPatienceMs for its answer. False when it could not be sent or was refused.
    virtual bool forwardActivate(const QString& busName, const QVariantMap& platformData) = 0;
    virtual bool forwardActivateAction(const QString& busName, const QString& action,
                                       const QVariantList& parameter,
                                       const QVariantMap& platformData) = 0;

    static constexpr int claimPatienceMs = 250;
    static constexpr int forwardPatienceMs = 250;

    // "/" and the name with its dots as slashes.
    static QString objectPath(const QString& busName);
    // The platform data of a start: its startup-notification id, when it has one.
    static QVariantMap startPlatformData();

    static std::unique_ptr<ApplicationService> create(ServiceContext& context);
};

}  // namespace pellora::platform
