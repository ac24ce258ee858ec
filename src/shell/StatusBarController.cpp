#include "shell/StatusBarController.h"

#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "shell/IconProvider.h"
#include "shell/SettingsWindow.h"
#include "shell/Symbols.h"
#include "store/Notifications.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QSystemTrayIcon>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace pellora {

namespace {

constexpr const char* actionProperty = "pelloraStatusBarAction";

// Whether any pixel of the image shows.
bool drawsSomething(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                return true;
            }
        }
    }
    return false;
}

// The image at 1× and, on a denser screen, at the screen's ratio too.
QIcon iconOf(const std::function<QImage(qreal)>& draw) {
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(draw(1.0)));
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    if (ratio > 1.0) {
        icon.addPixmap(QPixmap::fromImage(draw(ratio)));
    }
    return icon;
}

}  // namespace

StatusBarController::StatusBarController(platform::NotificationCenter& notifications,
                                         SettingsWindowRegistry& settings,
                                         const platform::Bundle& bundle, const Symbols& symbols)
    : StatusBarController(notifications, settings, bundle, symbols, WithoutItem{}) {
    setUpStatusItem();
}

StatusBarController::StatusBarController(platform::NotificationCenter& notifications,
                                         SettingsWindowRegistry& settings,
                                         const platform::Bundle& bundle, const Symbols& symbols,
                                         WithoutItem)
    : notifications_(notifications), settings_(settings), symbols_(symbols) {
    if (std::optional<QUrl> asset = bundle.url(QStringLiteral("TrayIcon"), QStringLiteral("svg"))) {
        assetPath_ = asset->toLocalFile();
    }
    menu_ = std::make_unique<QMenu>();
    buildMenu();
    menu_->installEventFilter(this);
}

StatusBarController::~StatusBarController() = default;

std::unique_ptr<StatusBarController> StatusBarController::startUp() {
    if (platform::isAgentProcess()) {
        return nullptr;
    }
    std::unique_ptr<StatusBarController> controller(new StatusBarController(
        platform::NotificationCenter::shared(), SettingsWindowRegistry::shared(),
        platform::Bundle::main(), Symbols::shared(), WithoutItem{}));
    controller->showStatusItemOnceTrayAnswers(QDBusConnection::sessionBus());
    return controller;
}

// Qt asks the tray watcher while it makes the item, waiting as long as D-Bus lets it (25 s), so a
// watcher that owns its name but hangs would hold the whole program. It is asked here first,
// without waiting: once it answers, even with an error, Qt's questions get their answers too;
// when no one owns its name, Qt looks for an XEmbed tray instead.
void StatusBarController::showStatusItemOnceTrayAnswers(const QDBusConnection& bus) {
    const auto showItem = [this] {
        setUpStatusItem();
        // Without a tray this shows nothing; Qt says nothing either.
        statusItem_->show();
    };
    if (!bus.isConnected()) {
        showItem();
        return;
    }
    QDBusMessage question = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    question << QStringLiteral("org.kde.StatusNotifierWatcher")
             << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* answer = new QDBusPendingCallWatcher(bus.asyncCall(question, trayPatienceMs), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this,
            [this, showItem](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusError error = finished->error();
                if (error.type() != QDBusError::NoReply && error.type() != QDBusError::Timeout &&
                    error.type() != QDBusError::TimedOut) {
                    // A turn later: the answer mostly comes while start-up still runs, and the
                    // panel's first show, queued by then, goes ahead of the item's set-up.
                    QMetaObject::invokeMethod(this, showItem, Qt::QueuedConnection);
                }
            });
}

void StatusBarController::setUpStatusItem() {
    statusItem_ = std::make_unique<QSystemTrayIcon>();
    statusItem_->setToolTip(QStringLiteral("Pellora"));
    statusItem_->setContextMenu(menu_.get());
    drawImages();
    connect(statusItem_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) {
                    menu_->popup(QCursor::pos());
                }
            });
}

void StatusBarController::buildMenu() {
    for (const StatusBarMenuItem& item : statusBarMenu()) {
        if (item.isSeparator()) {
            menu_->addSeparator();
            continue;
        }
        QString title = item.title;
        QAction* action = menu_->addAction(title.replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setShortcut(item.shortcut);
        action->setProperty(actionProperty, item.symbol);
        const StatusBarMenuItem::Action what = item.action;
        connect(action, &QAction::triggered, this, [this, what] { perform(what); });
    }
}

QColor StatusBarController::symbolColor() const {
    return menu_->palette().color(QPalette::Text);
}

void StatusBarController::drawImages() {
    const QColor color = symbolColor();
    const int menuIconSize =
        menu_->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, menu_.get());
    for (QAction* action : menu_->actions()) {
        const QString symbol = action->property(actionProperty).toString();
        if (!symbol.isEmpty()) {
            action->setIcon(iconOf(
                [&](qreal ratio) { return symbols_.image(symbol, menuIconSize, color, ratio); }));
        }
    }
    if (statusItem_) {
        statusItem_->setIcon(
            iconOf([&](qreal ratio) { return buttonImage(assetPath_, symbols_, color, ratio); }));
    }
}

QImage StatusBarController::buttonImage(const QString& assetPath, const Symbols& symbols,
                                        const QColor& color, qreal devicePixelRatio) {
    if (!assetPath.isEmpty()) {
        const int pixels = std::max(1, static_cast<int>(std::lround(iconSize * devicePixelRatio)));
        QImage image = IconProvider::renderFile(assetPath, pixels);
        // An asset that draws nothing would leave an invisible item.
        if (!image.isNull() && drawsSomething(image)) {
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), color);
            painter.end();
            image.setDevicePixelRatio(devicePixelRatio);
            return image;
        }
    }
    return symbols.image(QStringLiteral("square.grid.2x2"), iconSize, color, devicePixelRatio);
}

bool StatusBarController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != menu_.get()) {
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::ApplicationPaletteChange) {
        drawImages();
    } else if (event->type() == QEvent::KeyPress) {
        // Qt offers the shortcuts of a menu that belongs to no window to nobody, so the open
        // menu answers its own key equivalents.
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(
            QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
        for (QAction* action : menu_->actions()) {
            if (action->isEnabled() && !action->shortcut().isEmpty() &&
                action->shortcut().matches(pressed) == QKeySequence::ExactMatch) {
                menu_->hide();
                action->trigger();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void StatusBarController::perform(StatusBarMenuItem::Action action) {
    switch (action) {
        case StatusBarMenuItem::Action::showGroups:
            showGroups();
            break;
        case StatusBarMenuItem::Action::openSettings:
            openSettings();
            break;
        case StatusBarMenuItem::Action::quit:
            quit();
            break;
        case StatusBarMenuItem::Action::separator:
            break;
    }
}

void StatusBarController::showGroups() {
    notifications_.post(showPanelNotification);
}

void StatusBarController::openSettings() {
    settings_.showOrRaise();
}

// The orderly way out: the event loop ends and what waits for quitting (the usage flush) runs.
void StatusBarController::quit() {
    QCoreApplication::quit();
}

}  // namespace pellora
