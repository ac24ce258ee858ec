/*
 * Turns the controller's requests into calls on one PelloraPanel, converting frames between the
 * desktop's coordinates and Qt's. Showing takes two steps: orderFrontAndMakeKey maps the window
 * and sets a flag, and eventFilter asks for activation once the window is exposed. In the other
 * direction, focus changes and the hiding of the panel's own windows are classified by kindOf and
 * come out as signals.
 */
#include "panel/QtPanelWindow.h"

#include "panel/PelloraPanel.h"
#include "platform/OwnWindowHints.h"
#include "platform/Screens.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace pellora {

namespace {

// Finds the top-level widget behind a native window, or null for a window made without widgets.
// `window` must not be null, since a widget with no native window yet has a null handle and would
// match.
QWidget* widgetOf(const QWindow* window) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window) {
            return widget;
        }
    }
    return nullptr;
}

// One frame of the animation timer.
constexpr int firstStepMs = 16;

// Rounds rather than truncates: 0.0166 s gives 17 ms, not 16.
int milliseconds(double seconds) {
    return static_cast<int>(std::lround(seconds * 1000));
}

}  // namespace

QtPanelWindow::QtPanelWindow(platform::Screens& screens, platform::OwnWindowHints& hints)
    : screens_(screens),
      hints_(hints),
      panel_(std::make_unique<PelloraPanel>()),
      fade_(new QPropertyAnimation(panel_.get(), "windowOpacity", this)),
      resize_(new QPropertyAnimation(panel_.get(), "geometry", this)) {
    panel_->resize(600, 340);
    // The native window exists from the start, so the hints can go on before the first map.
    panel_->winId();
    // This filter catches the panel's Expose; the one on the application below sees the Hide of
    // other top-level widgets.
    panel_->windowHandle()->installEventFilter(this);
    connect(fade_, &QPropertyAnimation::finished, this, [this] {
        // The completion is taken out before it runs, because it may start another fade and store
        // a new one, which clearing afterwards would wipe out.
        if (Completion completion = std::exchange(fadeCompletion_, {})) {
            completion();
        }
    });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &QtPanelWindow::focusWindowChanged);
    qApp->installEventFilter(this);
}

QtPanelWindow::~QtPanelWindow() {
    // The application-wide filter goes first, so that widgets hidden during teardown no longer
    // reach it. The animations are children of this object and outlive panel_, hence they are
    // stopped while their target still exists.
    qApp->removeEventFilter(this);
    fade_->stop();
    resize_->stop();
}

bool QtPanelWindow::isVisible() const {
    return panel_->isVisible();
}

platform::ScreenRect QtPanelWindow::frame() const {
    return screens_.coordinates().fromQt(QRectF(panel_->geometry()));
}

void QtPanelWindow::setFrame(const platform::ScreenRect& frame) {
    // A resize still running would overwrite the new geometry at its next step.
    resize_->stop();
    panel_->setGeometry(screens_.coordinates().toQt(frame));
}

void QtPanelWindow::animateFrame(const platform::ScreenRect& frame, double seconds,
                                 const QEasingCurve& curve) {
    resize_->stop();
    resize_->setDuration(milliseconds(seconds));
    resize_->setEasingCurve(curve);
    resize_->setStartValue(panel_->geometry());
    resize_->setEndValue(screens_.coordinates().toQt(frame));
    resize_->start();
    // The first step goes out now rather than a frame later: the size follows the request at
    // once, and the animation still ends on time.
    resize_->setCurrentTime(std::min(firstStepMs, resize_->duration()));
}

double QtPanelWindow::alpha() const {
    return panel_->windowOpacity();
}

void QtPanelWindow::setAlpha(double alpha) {
    // Stopping midway emits no finished signal, so the old completion has to be dropped here, or a
    // later fade's end could run it.
    fade_->stop();
    fadeCompletion_ = {};
    panel_->setWindowOpacity(alpha);
}

void QtPanelWindow::animateAlpha(double alpha, double seconds, const QEasingCurve& curve,
                                 Completion completion) {
    // The stop comes before the new completion is stored, so the completion belongs to the new
    // fade alone.
    fade_->stop();
    fadeCompletion_ = std::move(completion);
    fade_->setDuration(milliseconds(seconds));
    fade_->setEasingCurve(curve);
    fade_->setStartValue(panel_->windowOpacity());
    fade_->setEndValue(alpha);
    fade_->start();
}

void QtPanelWindow::orderFrontAndMakeKey() {
    // For a hidden panel the compositing state and the hints must be in place before show(), and
    // the activation through the hints waits for the Expose. A visible panel is already mapped and
    // is activated directly.
    if (!panel_->isVisible()) {
        panel_->setCompositing(hints_.compositorActive());
        hints_.prepareForMap(*panel_->windowHandle());
        activateWhenExposed_ = true;
        panel_->show();
    } else {
        hints_.activate(*panel_->windowHandle());
    }
    panel_->raise();
    panel_->activateWindow();
}

void QtPanelWindow::orderOut() {
    // A panel hidden before its first Expose must not be activated by a later one.
    activateWhenExposed_ = false;
    panel_->hide();
}

void QtPanelWindow::setContent(std::unique_ptr<QWidget> content) {
    panel_->setContent(std::move(content));
}

QWidget* QtPanelWindow::content() const {
    return panel_->content();
}

bool QtPanelWindow::hasKeyboard() const {
    // The null check keeps two null pointers from counting as a match when no window of the
    // program has the focus.
    return QGuiApplication::focusWindow() != nullptr &&
           QGuiApplication::focusWindow() == panel_->windowHandle();
}

PanelWindowKind QtPanelWindow::kindOf(const QWindow* window, const QWindow* panel) {
    if (!window) {
        return PanelWindowKind::none;
    }
    // The walk starts at the window itself, so the panel counts as its own.
    for (const QWindow* w = window; w; w = w->transientParent()) {
        if (w == panel) {
            return PanelWindowKind::panelOwn;
        }
    }
    // A dialog may have a widget parent inside the panel without a transient parent set. Child
    // widgets usually have no native handle, so the climb goes on until it meets the panel.
    if (const QWidget* widget = widgetOf(window)) {
        for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
            if (w->windowHandle() == panel) {
                return PanelWindowKind::panelOwn;
            }
        }
    }
    const Qt::WindowFlags flags = window->flags();
    const Qt::WindowType type = window->type();
    // Menus and popovers close back to the window they came from; they never keep the keyboard.
    if (type == Qt::Popup) {
        return PanelWindowKind::panelOwn;
    }
    // Decoration is tested before the Tool type: a decorated tool window is titled, a frameless
    // one is otherPanel, and a frameless ordinary window or dialog falls through to other.
    if ((type == Qt::Window || type == Qt::Dialog || type == Qt::Tool) &&
        !flags.testFlag(Qt::FramelessWindowHint)) {
        return PanelWindowKind::titled;
    }
    if (type == Qt::Tool) {
        return PanelWindowKind::otherPanel;
    }
    return PanelWindowKind::other;
}

PanelWindowKind QtPanelWindow::keyWindowKind() const {
    const PanelWindowKind kind = kindOf(QGuiApplication::focusWindow(), panel_->windowHandle());
    // A keyboard grab, such as a hot key held down, takes the keys for a while but leaves the
    // focus with the panel.
    if (kind == PanelWindowKind::none && panel_->isVisible() &&
        hints_.hasInputFocus(*panel_->windowHandle())) {
        return PanelWindowKind::panelOwn;
    }
    return kind;
}

bool QtPanelWindow::modalWindowUp() const {
    // The first test covers modal widgets, the second also modal windows made without widgets.
    return QApplication::activeModalWidget() != nullptr ||
           QGuiApplication::modalWindow() != nullptr;
}

void QtPanelWindow::orderOutKeyWindow() {
    QWindow* window = QGuiApplication::focusWindow();
    if (!window || window == panel_->windowHandle()) {
        return;
    }
    // Hiding through the widget keeps QWidget's own visibility state in step with the window.
    if (QWidget* widget = widgetOf(window)) {
        widget->hide();
    } else {
        window->hide();
    }
}

void QtPanelWindow::focusWindowChanged(QWindow* window) {
    // A null window, meaning that another program took the focus, is reported too; the panel
    // getting the focus back is not.
    if (panel_->isVisible() && window != panel_->windowHandle()) {
        Q_EMIT keyWindowChanged();
    }
}

bool QtPanelWindow::eventFilter(QObject* watched, QEvent* event) {
    // Both filters deliver the panel window's events here, so one Expose can arrive twice; the
    // flag is cleared on the first and the second does nothing.
    if (watched == panel_->windowHandle() && event->type() == QEvent::Expose &&
        activateWhenExposed_ && panel_->windowHandle()->isExposed()) {
        // Mapped: now the window manager knows the window it is asked to activate.
        activateWhenExposed_ = false;
        hints_.restateAfterMap(*panel_->windowHandle());
        hints_.activate(*panel_->windowHandle());
    } else if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // kindOf calls any popup the panel's own, so the last condition also asks for a transient
        // or widget parent and leaves out popups that belong to nothing.
        if (widget->isWindow() && widget != panel_.get() && panel_->isVisible() &&
            kindOf(widget->windowHandle(), panel_->windowHandle()) == PanelWindowKind::panelOwn &&
            widget->windowHandle() &&
            (widget->windowHandle()->transientParent() || widget->parentWidget())) {
            // The keyboard goes back to the panel, as it came from there; window managers
            // may hand it to no one.
            QWindow* focus = QGuiApplication::focusWindow();
            // If another window has taken the focus in the meantime, it keeps it.
            if (!focus || focus == widget->windowHandle()) {
                panel_->activateWindow();
            }
            Q_EMIT ownWindowClosed();
        }
    }
    // Nothing is swallowed here: the base class returns false and the event goes on to its
    // receiver.
    return QObject::eventFilter(watched, event);
}

}  // namespace pellora
