#pragma once

#include "shell/StatusBarMenu.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>

#include <memory>

class QDBusConnection;
class QMenu;
class QSystemTrayIcon;

namespace pellora {

class SettingsWindowRegistry;
class Symbols;

namespace platform {
class Bundle;
class NotificationCenter;
}  // namespace platform

// The main program's tray item: the bundle's TrayIcon (else the grid symbol) with the menu
// Groups, Settings, Quit Pellora. A left click pops the menu up too. Where the desktop has no
// tray, nothing is shown and the program goes on through its hot keys and actions. The images
// take the palette's text colour, and follow it when it changes. Main thread only.
class StatusBarController : public QObject {
    Q_OBJECT
public:
    static constexpr int iconSize = 24;
    // How long the tray watcher may take to answer before the program goes on without an item.
    // Start-up does not wait for it.
    static constexpr int trayPatienceMs = 3000;

    StatusBarController(platform::NotificationCenter& notifications,
                        SettingsWindowRegistry& settings, const platform::Bundle& bundle,
                        const Symbols& symbols);
    ~StatusBarController() override;

    // The tray item over the process's services; none in a standalone group application. The
    // item shows once the session's tray watcher has answered, or at once when there is none.
    static std::unique_ptr<StatusBarController> startUp();

    void showGroups();
    void openSettings();
    void quit();
    void perform(StatusBarMenuItem::Action action);

    // None until startUp()'s item is made, and none for a tray watcher that never answered.
    QSystemTrayIcon* statusItem() const { return statusItem_.get(); }
    QMenu* menu() const { return menu_.get(); }
    // The colour the item's images are drawn in.
    QColor symbolColor() const;

    // The item's image: the asset at `assetPath` drawn into iconSize × iconSize in `color` (its
    // shape kept, as a template image is), else, when there is none or it cannot be read, the
    // "square.grid.2x2" symbol.
    static QImage buttonImage(const QString& assetPath, const Symbols& symbols, const QColor& color,
                              qreal devicePixelRatio = 1.0);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct WithoutItem {};
    StatusBarController(platform::NotificationCenter& notifications,
                        SettingsWindowRegistry& settings, const platform::Bundle& bundle,
                        const Symbols& symbols, WithoutItem);

    void showStatusItemOnceTrayAnswers(const QDBusConnection& bus);
    void setUpStatusItem();
    void buildMenu();
    void drawImages();

    platform::NotificationCenter& notifications_;
    SettingsWindowRegistry& settings_;
    const Symbols& symbols_;
    QString assetPath_;
    // The item refers to the menu, so it goes first.
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
};

}  // namespace pellora
