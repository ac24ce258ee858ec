#include "shell/SettingsWindow.h"

#include "platform/NotificationCenter.h"
#include "platform/ServiceContext.h"
#include "store/Notifications.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWindow>

namespace pellora {

SettingsWindowRegistry& SettingsWindowRegistry::shared() {
    return ServiceContext::current().get<SettingsWindowRegistry>();
}

std::unique_ptr<SettingsWindowRegistry> SettingsWindowRegistry::create(ServiceContext&) {
    return std::make_unique<SettingsWindowRegistry>();
}

namespace {

// A minimized window, or one on another desktop, is unmapped: raising and activating alone would
// leave it hidden.
void restoreOutOfSight(QWidget& window) {
    if (window.isMinimized()) {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    } else if (window.isVisible() && window.windowHandle() && !window.windowHandle()->isExposed()) {
        // Mapped anew, it joins the current desktop, where the user left it rather than where a
        // new window would go.
        const QPoint place = window.geometry().topLeft();
        window.hide();
        window.windowHandle()->setPosition(place);
    }
}

}  // namespace

QWidget* SettingsWindowRegistry::showOrRaise() {
    platform::NotificationCenter::shared().post(closePanelNotification);
    QWidget* window = window_.data();
    if (!window && factory_) {
        window = factory_();
        if (window && !window_) {
            window_ = window;
        }
    }
    if (window) {
        restoreOutOfSight(*window);
        window->show();
        window->raise();
        window->activateWindow();
    }
    return window;
}

QWidget* settingsWindow(const QList<QWidget*>& windows) {
    if (QWidget* registered = SettingsWindowRegistry::shared().window()) {
        return registered;
    }
    const QString localized = QCoreApplication::translate("Pellora", "Settings");
    for (QWidget* window : windows) {
        if (!window) {
            continue;
        }
        const QString title = window->windowTitle();
        if (title == localized || title.contains(QLatin1String("Settings"), Qt::CaseInsensitive)) {
            return window;
        }
    }
    return nullptr;
}

QWidget* settingsWindow(QApplication* application) {
    QList<QWidget*> ordered;
    if (application) {
        // Native windows keep their creation order; widgets never shown have none and follow.
        const QWidgetList widgets = QApplication::topLevelWidgets();
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            for (QWidget* widget : widgets) {
                if (widget->windowHandle() == window && !ordered.contains(widget)) {
                    ordered.append(widget);
                }
            }
        }
        for (QWidget* widget : widgets) {
            if (!ordered.contains(widget)) {
                ordered.append(widget);
            }
        }
    }
    return settingsWindow(ordered);
}

}  // namespace pellora
