#pragma once

#include "panel/PanelWindow.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Screens.h"
#include "store/AppGroup.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace pellora {

class PopupSettings;

// Owns the floating panel: builds its window once, places it next to the Dock on the right
// screen, fades it in and out, resizes it when the content asks, turns Escape and Ctrl+1 to 9
// into panel actions and hides the panel when the user moves on to another window. The rest of
// the program reaches it through the show, close and size notices.
class FloatingPanelController : public QObject {
    Q_OBJECT
public:
    using WindowFactory = std::function<std::unique_ptr<PanelWindow>()>;
    using ContentFactory = std::function<std::unique_ptr<QWidget>()>;
    using GroupProvider = std::function<std::optional<AppGroup>()>;

    static constexpr QSizeF initialSize{600, 340};
    static constexpr double fadeSeconds = 0.18;
    static constexpr double resizeSeconds = 0.18;
    // Kept free between the panel and the visible frame's edges, over both sides of an axis.
    static constexpr double screenInset = 16;
    // How long the window manager is given to hand the keyboard back to the panel once one of
    // the panel's own windows closed; longer than the X platform's wait for a focus-in.
    static constexpr double ownWindowSettleSeconds = 0.5;

    FloatingPanelController(WindowFactory makeWindow, ContentFactory makeContent,
                            platform::Screens& screens, platform::NotificationCenter& notifications,
                            platform::Dispatch& dispatch, PopupSettings& popupSettings,
                            QObject* parent = nullptr);
    ~FloatingPanelController() override;

    // Built on first use, with the content and the key monitor; never rebuilt.
    PanelWindow& window();

    void show();
    void hide();
    // A size that is not finite is dropped.
    void setDesiredSize(QSizeF size);
    QSizeF desiredSize() const { return desiredSize_; }
    bool isHiding() const { return isHiding_; }

    // The group whose popup options decide the anchor; none: the global options.
    void setGroupProvider(GroupProvider provider) { groupProvider_ = std::move(provider); }

    // The screen and Dock point chosen at the last show.
    const QString& placementScreenName() const { return placementScreen_; }
    const std::optional<QPointF>& placementAnchor() const { return placementAnchor_; }

    // The panel's size on a visible frame: the desired size, less the inset where it would not
    // fit, never below one point.
    static QSizeF clampedSize(QSizeF desired, const platform::ScreenRect& visibleFrame);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Placement {
        platform::Screens::Screen screen;
        std::optional<QPointF> anchor;
    };

    std::optional<platform::Screens::Screen> defaultScreen();
    std::optional<Placement> choosePlacement();
    void finishHide(std::uint64_t generation);
    void handleResignKey();
    void handleDesiredSizeChange(const platform::Notification& notification);
    void applyDesiredSize();

    WindowFactory makeWindow_;
    ContentFactory makeContent_;
    platform::Screens& screens_;
    platform::NotificationCenter& notifications_;
    platform::Dispatch& dispatch_;
    PopupSettings& popupSettings_;

    platform::NotificationCenter::Token showObserver_{};
    platform::NotificationCenter::Token closeObserver_{};
    platform::NotificationCenter::Token sizeObserver_{};
    GroupProvider groupProvider_;
    QSizeF desiredSize_ = initialSize;
    QString placementScreen_;  // by name: a screen may go while the panel shows
    std::optional<QPointF> placementAnchor_;
    std::unique_ptr<PanelWindow> window_;
    bool isHiding_ = false;
    // Tells a fade-out's completion whether a later fade replaced it.
    std::uint64_t fadeGeneration_ = 0;
    platform::ScheduledWorkHandle pendingResize_;
};

}  // namespace pellora
