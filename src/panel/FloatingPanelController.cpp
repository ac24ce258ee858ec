/*
 * Shows, places, fades and resizes one panel window in answer to notifications, and routes keys
 * while it is up. A show picks a screen and an anchor, clamps the wanted size and fades in; a hide
 * fades out and orders the window out when the fade ends. isHiding_ marks a window that is still
 * visible but on its way out, and together with fadeGeneration_ tells a finished fade whether it
 * still counts. Later resizes reuse the screen and anchor stored by the show.
 */
#include "panel/FloatingPanelController.h"

#include "panel/DockGeometry.h"
#include "panel/PanelKeyRouter.h"
#include "panel/PanelResignRule.h"
#include "shell/EasingCurves.h"
#include "store/Notifications.h"
#include "store/PopupSettings.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace pellora {

namespace {

bool usable(const platform::Screens::Screen& screen) {
    return screen.visibleFrame.width > 0 && screen.visibleFrame.height > 0;
}

// At least one point, whatever came in (a negative size from a notice included).
double atLeastOne(double value) {
    return value >= 1 ? value : 1;
}

}  // namespace

FloatingPanelController::FloatingPanelController(WindowFactory makeWindow,
                                                 ContentFactory makeContent,
                                                 platform::Screens& screens,
                                                 platform::NotificationCenter& notifications,
                                                 platform::Dispatch& dispatch,
                                                 PopupSettings& popupSettings, QObject* parent)
    : QObject(parent),
      makeWindow_(std::move(makeWindow)),
      makeContent_(std::move(makeContent)),
      screens_(screens),
      notifications_(notifications),
      dispatch_(dispatch),
      popupSettings_(popupSettings) {
    // The callbacks sit in the notification centre, so they check that the controller still lives
    // before calling it.
    QPointer<FloatingPanelController> self(this);
    showObserver_ = notifications_.addObserver(showPanelNotification, [self](const auto&) {
        if (self) {
            self->show();
        }
    });
    closeObserver_ = notifications_.addObserver(closePanelNotification, [self](const auto&) {
        if (self) {
            self->hide();
        }
    });
    sizeObserver_ = notifications_.addObserver(panelDesiredSizeChangedNotification,
                                               [self](const platform::Notification& notification) {
                                                   if (self) {
                                                       self->handleDesiredSizeChange(notification);
                                                   }
                                               });
}

FloatingPanelController::~FloatingPanelController() {
    notifications_.removeObserver(showObserver_);
    notifications_.removeObserver(closeObserver_);
    notifications_.removeObserver(sizeObserver_);
    if (pendingResize_) {
        pendingResize_->cancel();
    }
    // The filter was installed only if window() made a window, and the application object may
    // already be gone.
    if (window_ && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

// Makes the window on the first call and returns the same one afterwards. The filter and
// connections are set up in that first call, so they are not doubled.
PanelWindow& FloatingPanelController::window() {
    if (window_) {
        return *window_;
    }
    window_ = makeWindow_();
    if (makeContent_) {
        window_->setContent(makeContent_());
    }
    // The key monitor sees the keys of every window of the program.
    QCoreApplication::instance()->installEventFilter(this);
    // Judged on a later turn, not inside the signal, so that the change of key window can finish
    // before handleResignKey asks about it.
    connect(window_.get(), &PanelWindow::keyWindowChanged, this,
            [this] { dispatch_.mainAsync([this] { handleResignKey(); }, this); });
    connect(window_.get(), &PanelWindow::ownWindowClosed, this, [this] {
        dispatch_.mainAfter(
            ownWindowSettleSeconds, [this] { handleResignKey(); }, this);
    });
    return *window_;
}

// Limits width and height separately. A wanted 1000 by 300 in an 800 by 600 visible frame gives
// 800 - screenInset by 300, provided 600 - screenInset is at least 300.
QSizeF FloatingPanelController::clampedSize(QSizeF desired,
                                            const platform::ScreenRect& visibleFrame) {
    return {atLeastOne(std::min(visibleFrame.width - screenInset, desired.width())),
            atLeastOne(std::min(visibleFrame.height - screenInset, desired.height()))};
}

std::optional<platform::Screens::Screen> FloatingPanelController::defaultScreen() {
    if (std::optional<platform::Screens::Screen> main = screens_.mainScreen()) {
        return main;
    }
    const std::vector<platform::Screens::Screen> all = screens_.screens();
    return all.empty() ? std::nullopt : std::optional(all.front());
}

// Anchors to the pointer only when the options ask for the Dock icon and the pointer is over the
// Dock strip of a usable screen. Otherwise the default screen is used without an anchor, or
// nothing if it is missing or has no room.
std::optional<FloatingPanelController::Placement> FloatingPanelController::choosePlacement() {
    const std::optional<AppGroup> group =
        groupProvider_ ? groupProvider_() : std::optional<AppGroup>();
    const PopupOptions options = popupSettings_.effectiveOptions(group ? &*group : nullptr);
    if (options.anchor == PopupAnchor::dockIcon) {
        const QPointF pointer = screens_.pointer();
        for (const platform::Screens::Screen& screen : screens_.screens()) {
            if (!screen.frame.contains(pointer)) {
                continue;
            }
            if (const std::optional<QPointF> point = DockGeometry::mouseOverDock(screen, pointer);
                point && usable(screen)) {
                return Placement{screen, point};
            }
            // The pointer's screen is found; if it gave no Dock point, the others are not tried.
            break;
        }
    }
    std::optional<platform::Screens::Screen> screen = defaultScreen();
    if (!screen || !usable(*screen)) {
        return std::nullopt;
    }
    return Placement{*screen, std::nullopt};
}

void FloatingPanelController::show() {
    PanelWindow& panel = window();
    // A panel fading out is still visible, so isHiding_ sends it through a full show instead.
    if (panel.isVisible() && !isHiding_) {
        panel.orderFrontAndMakeKey();
        return;
    }
    // With nowhere to go nothing changes, so a fade-out under way still ends with the panel out.
    const std::optional<Placement> placement = choosePlacement();
    if (!placement) {
        return;
    }
    // Makes finishHide ignore a fade-out still under way, which would otherwise order out the
    // panel just shown.
    isHiding_ = false;
    placementScreen_ = placement->screen.name;
    placementAnchor_ = placement->anchor;
    const QSizeF size = clampedSize(desiredSize_, placement->screen.visibleFrame);
    const QPointF origin = DockGeometry::panelOrigin(size, placementAnchor_, placement->screen);
    panel.setFrame({origin.x(), origin.y(), size.width(), size.height()});
    // Set before the panel comes to the front, or it would flash opaque ahead of the fade.
    panel.setAlpha(0);
    panel.orderFrontAndMakeKey();
    panel.animateAlpha(1, fadeSeconds, easingCurves::easeOut(), {});
}

void FloatingPanelController::hide() {
    if (!window_ || !window_->isVisible()) {
        return;
    }
    isHiding_ = true;
    // Tells fades apart. If a first hide takes number 1, then a show and a second hide follow, the
    // counter is 2, and the first fade's end is ignored although isHiding_ is true again.
    const std::uint64_t generation = ++fadeGeneration_;
    QPointer<FloatingPanelController> self(this);
    window_->animateAlpha(0, fadeSeconds, easingCurves::easeIn(), [self, generation] {
        if (self) {
            self->finishHide(generation);
        }
    });
}

void FloatingPanelController::finishHide(std::uint64_t generation) {
    // A show, or a later hide, came in meanwhile.
    if (!window_ || !isHiding_ || generation != fadeGeneration_) {
        return;
    }
    // Out first, then opaque for the next use; the other order could show the panel at full
    // strength for a moment.
    window_->orderOut();
    window_->setAlpha(1);
    isHiding_ = false;
}

// Runs later than the event that caused it, so it reads the window's present state and lets
// PanelResignRule choose.
void FloatingPanelController::handleResignKey() {
    if (!window_) {
        return;
    }
    switch (PanelResignRule::decide(window_->isVisible(), isHiding_, window_->modalWindowUp(),
                                    window_->keyWindowKind())) {
        case PanelResignRule::Decision::nothing:
            break;
        case PanelResignRule::Decision::hide:
            hide();
            break;
        case PanelResignRule::Decision::orderOutOtherAndRefocus:
            window_->orderOutKeyWindow();
            window_->orderFrontAndMakeKey();
            break;
    }
}

void FloatingPanelController::handleDesiredSizeChange(const platform::Notification& notification) {
    const QVariant size = notification.userInfo.value(notificationKeys::size);
    // The type must match exactly. A missing value, or an integer QSize, leaves the size as it
    // was.
    if (size.metaType() == QMetaType::fromType<QSizeF>()) {
        setDesiredSize(size.toSizeF());
    }
}

void FloatingPanelController::setDesiredSize(QSizeF size) {
    // The sides are compared one by one because QSizeF's own == is fuzzy and could drop a tiny
    // change.
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) ||
        (size.width() == desiredSize_.width() && size.height() == desiredSize_.height())) {
        return;
    }
    // Kept even while the panel is hidden or fading out, since the next show() starts from it.
    desiredSize_ = size;
    if (!window_ || !window_->isVisible() || isHiding_) {
        return;
    }
    // Replaces a resize still waiting: three sizes in one turn give one animation, to the last of
    // them.
    if (pendingResize_) {
        pendingResize_->cancel();
    }
    pendingResize_ = dispatch_.mainAfter(
        0, [this] { applyDesiredSize(); }, this);
}

void FloatingPanelController::applyDesiredSize() {
    pendingResize_.reset();
    if (!window_ || !window_->isVisible() || isHiding_) {
        return;
    }
    // Looked up again by name, as the screen's frames may have changed since the show.
    std::optional<platform::Screens::Screen> screen;
    for (const platform::Screens::Screen& candidate : screens_.screens()) {
        if (candidate.name == placementScreen_) {
            screen = candidate;
        }
    }
    if (!screen) {
        // The screen went: its Dock point means nothing on the one that stands in.
        screen = defaultScreen();
        placementAnchor_.reset();
        if (screen) {
            placementScreen_ = screen->name;
        }
    }
    if (!screen || !usable(*screen)) {
        return;
    }
    const QSizeF size = clampedSize(desiredSize_, screen->visibleFrame);
    const QPointF origin = DockGeometry::panelOrigin(size, placementAnchor_, *screen);
    window_->animateFrame({origin.x(), origin.y(), size.width(), size.height()}, resizeSeconds,
                          easingCurves::easeOut());
}

// Receives the whole application's events but considers key presses and shortcut overrides alone.
// Returning true keeps a handled key from its receiver; false lets it go on.
bool FloatingPanelController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
        return QObject::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const bool visible = window_ && window_->isVisible();
    const PanelKeyAction action = PanelKeyRouter::route(key->key(), key->modifiers(), visible,
                                                        visible && window_->hasKeyboard());
    if (action.kind == PanelKeyAction::Kind::passThrough) {
        return false;
    }
    // Accepting the override keeps any shortcut off the key; the press that follows acts.
    key->accept();
    if (event->type() == QEvent::KeyPress) {
        if (action.kind == PanelKeyAction::Kind::consumeHide) {
            hide();
        } else {
            notifications_.post(selectGroupShortcutNotification,
                                {{notificationKeys::digit, action.digit}});
        }
    }
    return true;
}

}  // namespace pellora
