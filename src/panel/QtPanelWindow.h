#pragma once

#include "panel/PanelWindow.h"

#include <QPointer>

#include <memory>

class QPropertyAnimation;
class QWindow;

namespace pellora {

namespace platform {
class OwnWindowHints;
class Screens;
}  // namespace platform

class PelloraPanel;

// The panel window on a real window system: a PelloraPanel, its fades on the window opacity
// and its resizes on the geometry, each with one animation that a newer one replaces.
class QtPanelWindow : public PanelWindow {
    Q_OBJECT
public:
    QtPanelWindow(platform::Screens& screens, platform::OwnWindowHints& hints);
    ~QtPanelWindow() override;

    PelloraPanel& panel() const { return *panel_; }

    bool isVisible() const override;
    platform::ScreenRect frame() const override;
    void setFrame(const platform::ScreenRect& frame) override;
    void animateFrame(const platform::ScreenRect& frame, double seconds,
                      const QEasingCurve& curve) override;
    double alpha() const override;
    void setAlpha(double alpha) override;
    void animateAlpha(double alpha, double seconds, const QEasingCurve& curve,
                      Completion completion) override;
    void orderFrontAndMakeKey() override;
    void orderOut() override;
    void setContent(std::unique_ptr<QWidget> content) override;
    QWidget* content() const override;
    bool hasKeyboard() const override;
    PanelWindowKind keyWindowKind() const override;
    bool modalWindowUp() const override;
    void orderOutKeyWindow() override;

    // The kind of `window` for a panel whose window is `panel`.
    static PanelWindowKind kindOf(const QWindow* window, const QWindow* panel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusWindowChanged(QWindow* window);

    platform::Screens& screens_;
    platform::OwnWindowHints& hints_;
    std::unique_ptr<PelloraPanel> panel_;
    QPropertyAnimation* fade_;
    QPropertyAnimation* resize_;
    Completion fadeCompletion_;
    bool activateWhenExposed_ = false;
};

}  // namespace pellora
