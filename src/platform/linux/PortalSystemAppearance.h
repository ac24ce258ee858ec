#pragma once

#include "platform/SystemAppearance.h"

#include <QDBusConnection>

class QDBusVariant;

namespace pellora::platform {

// The desktop portal's "color-scheme" setting (1 means dark), asked for once at creation without
// waiting for the answer (light until it comes), and kept up to date from the portal's change
// signal.
class PortalSystemAppearance : public SystemAppearance {
    Q_OBJECT
public:
    explicit PortalSystemAppearance(QDBusConnection bus, QObject* parent = nullptr);

    ColorScheme colorScheme() const override { return scheme_; }

private Q_SLOTS:
    void settingChanged(const QString& settingNamespace, const QString& key,
                        const QDBusVariant& value);

private:
    void read(const QString& method);
    void setScheme(ColorScheme scheme);

    QDBusConnection bus_;
    ColorScheme scheme_ = ColorScheme::light;
    // A change signal is newer than any answer still on its way.
    bool announced_ = false;
};

}  // namespace pellora::platform
