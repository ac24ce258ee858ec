#pragma once

#include "platform/SystemAppearance.h"

#include <QDBusConnection>

class QDBusVariant;

namespace pellora::platform {

// The desktop portal's "color-scheme" setting (1 means dark), read once at creation and kept
// up to date from the portal's change signal.
class PortalSystemAppearance : public SystemAppearance {
    Q_OBJECT
public:
    explicit PortalSystemAppearance(QDBusConnection bus, QObject* parent = nullptr);

    ColorScheme colorScheme() const override { return scheme_; }

private Q_SLOTS:
    void settingChanged(const QString& settingNamespace, const QString& key,
                        const QDBusVariant& value);

private:
    ColorScheme readScheme();

    QDBusConnection bus_;
    ColorScheme scheme_ = ColorScheme::light;
};

}  // namespace pellora::platform
