/*
 * Caches the colour scheme and the glassy flag, which one method, reload, recomputes from the
 * suite and the desktop. The constructor fills them once, then ties three triggers to reload: the
 * launch notice and the appearance change go through the dispatcher to the main queue, while the
 * defaults signal calls it directly. Listeners hear of a change after both values are assigned.
 */
#include "store/ThemeManager.h"

#include "platform/ApplicationLifecycle.h"
#include "platform/Dispatch.h"
#include "platform/ServiceContext.h"
#include "platform/SystemAppearance.h"
#include "platform/UserDefaults.h"
#include "store/SharedDefaults.h"

namespace pellora {

ThemeManager::ThemeManager(platform::UserDefaults& suite,
                           platform::UserDefaultsCenter& defaultsCenter,
                           platform::SystemAppearance& appearance,
                           platform::NotificationCenter& notifications,
                           platform::Dispatch& dispatch, QObject* parent)
    : QObject(parent),
      suite_(suite),
      appearance_(appearance),
      notifications_(notifications),
      dispatch_(dispatch) {
    // Gives the getters real values at once; nobody can be connected yet, so this first
    // announcement reaches no listener.
    reload();
    launchObserver_ =
        notifications_.addObserver(platform::applicationDidFinishLaunchingNotification,
                                   [this](const platform::Notification&) { reloadLater(); });
    // Already announced on a later turn of the event loop.
    connect(&defaultsCenter, &platform::UserDefaultsCenter::didChange, this, &ThemeManager::reload);
    connect(&appearance_, &platform::SystemAppearance::changed, this, &ThemeManager::reloadLater);
}

ThemeManager::~ThemeManager() {
    // The callback holds a bare this, so it has to be removed by hand; the two Qt connections end
    // with the object.
    notifications_.removeObserver(launchObserver_);
}

ThemeManager& ThemeManager::shared() {
    return ServiceContext::current().get<ThemeManager>();
}

std::unique_ptr<ThemeManager> ThemeManager::create(ServiceContext& context) {
    return std::make_unique<ThemeManager>(
        context.get<SharedDefaults>().defaults(), context.get<platform::UserDefaultsCenter>(),
        context.get<platform::SystemAppearance>(), context.get<platform::NotificationCenter>(),
        context.get<platform::Dispatch>());
}

void ThemeManager::reload() {
    const QString theme = suite_.string(keys::panelTheme).value_or(QStringLiteral("system"));
    ColorScheme scheme;
    if (theme == QLatin1String("light")) {
        scheme = ColorScheme::light;
    } else if (theme == QLatin1String("dark")) {
        scheme = ColorScheme::dark;
    } else {
        // Any text but the two above ends here, not just "system": an unknown "blue" follows the
        // desktop too.
        scheme = systemColorScheme();
    }
    effectiveScheme_ = scheme;
    glassyStyle_ = suite_.boolean(keys::glassyStyle);
    Q_EMIT changed();
}

ColorScheme ThemeManager::systemColorScheme() const {
    return appearance_.colorScheme();
}

void ThemeManager::reloadLater() {
    // The owner guard drops the reload when the manager is gone first.
    dispatch_.mainAsync([this] { reload(); }, this);
}

}  // namespace pellora
