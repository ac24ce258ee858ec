#pragma once

#include "platform/ColorScheme.h"
#include "platform/NotificationCenter.h"

#include <QObject>

#include <memory>

namespace pellora {
class ServiceContext;

namespace platform {
class Dispatch;
class SystemAppearance;
class UserDefaults;
class UserDefaultsCenter;
}  // namespace platform

using platform::ColorScheme;

// The colour scheme every window and panel uses (the "panelTheme" preference,
// or the desktop's when it says "system") and the glassy-style flag. Re-read
// when launching has finished, when defaults change in this process and when
// the desktop's appearance changes.
class ThemeManager : public QObject {
    Q_OBJECT
public:
    ThemeManager(platform::UserDefaults& suite, platform::UserDefaultsCenter& defaultsCenter,
                 platform::SystemAppearance& appearance,
                 platform::NotificationCenter& notifications, platform::Dispatch& dispatch,
                 QObject* parent = nullptr);
    ~ThemeManager() override;

    static ThemeManager& shared();
    static std::unique_ptr<ThemeManager> create(ServiceContext& context);

    ColorScheme effectiveScheme() const { return effectiveScheme_; }
    bool glassyStyle() const { return glassyStyle_; }

    // Recomputes both values and announces `changed`, every time.
    void reload();

    ColorScheme systemColorScheme() const;

Q_SIGNALS:
    void changed();

private:
    void reloadLater();

    platform::UserDefaults& suite_;
    platform::SystemAppearance& appearance_;
    platform::NotificationCenter& notifications_;
    platform::Dispatch& dispatch_;
    platform::NotificationCenter::Token launchObserver_ = 0;
    ColorScheme effectiveScheme_ = ColorScheme::light;
    bool glassyStyle_ = false;
};

}  // namespace pellora
