#include "platform/linux/PortalSystemAppearance.h"

#include "platform/ServiceContext.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace pellora::platform {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// The portal's value is a uint32 (0 no preference, 1 dark, 2 light), wrapped in one variant by
// ReadOne and in two by the older Read. Anything else is no preference.
ColorScheme schemeFromValue(QVariant value) {
    for (int depth = 0; depth < 3 && value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth) {
        value = qvariant_cast<QDBusVariant>(value).variant();
    }
    switch (value.metaType().id()) {
        case QMetaType::UInt:
        case QMetaType::Int:
        case QMetaType::UShort:
        case QMetaType::Short:
        case QMetaType::UChar:
        case QMetaType::ULongLong:
        case QMetaType::LongLong:
            return value.toLongLong() == 1 ? ColorScheme::dark : ColorScheme::light;
        default:
            return ColorScheme::light;
    }
}

}  // namespace

PortalSystemAppearance::PortalSystemAppearance(QDBusConnection bus, QObject* parent)
    : SystemAppearance(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected()) {
        return;
    }
    // Listen first, so a change between the read and the subscription is not missed. The slot's
    // QDBusVariant parameter is found by name only once its meta type is registered.
    qRegisterMetaType<QDBusVariant>();
    bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"),
                 this, SLOT(settingChanged(QString, QString, QDBusVariant)));
    read(QStringLiteral("ReadOne"));
}

void PortalSystemAppearance::read(const QString& method) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, method);
    call.setArguments({appearanceNamespace, colorSchemeKey});
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this,
        [this, method](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            const QDBusMessage reply = finished->reply();
            if (reply.type() == QDBusMessage::ReplyMessage) {
                if (!announced_ && !reply.arguments().isEmpty()) {
                    setScheme(schemeFromValue(reply.arguments().constFirst()));
                }
                return;
            }
            // Portals before version 2 know only Read; any other error means no answer.
            if (method == QLatin1String("ReadOne") &&
                reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
                read(QStringLiteral("Read"));
            }
        });
}

void PortalSystemAppearance::setScheme(ColorScheme scheme) {
    if (scheme != scheme_) {
        scheme_ = scheme;
        Q_EMIT changed();
    }
}

void PortalSystemAppearance::settingChanged(const QString& settingNamespace, const QString& key,
                                            const QDBusVariant& value) {
    if (settingNamespace != appearanceNamespace || key != colorSchemeKey) {
        return;
    }
    announced_ = true;
    scheme_ = schemeFromValue(value.variant());
    Q_EMIT changed();
}

SystemAppearance& SystemAppearance::shared() {
    return ServiceContext::current().get<SystemAppearance>();
}

std::unique_ptr<SystemAppearance> SystemAppearance::create(ServiceContext&) {
    return std::make_unique<PortalSystemAppearance>(QDBusConnection::sessionBus());
}

}  // namespace pellora::platform
