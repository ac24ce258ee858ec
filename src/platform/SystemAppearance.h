#pragma once

#include "platform/ColorScheme.h"

#include <QObject>

#include <memory>

namespace pellora {
class ServiceContext;
}

namespace pellora::platform {

// The desktop's light or dark preference. Light when the desktop states none or cannot be asked.
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual ColorScheme colorScheme() const = 0;

    static SystemAppearance& shared();
    static std::unique_ptr<SystemAppearance> create(ServiceContext& context);

Q_SIGNALS:
    // The desktop announced a new preference (on the main thread).
    void changed();
};

}  // namespace pellora::platform
