#pragma once

#include "panel/PanelWindowKind.h"
#include "platform/ScreenRect.h"

#include <QEasingCurve>
#include <QObject>

#include <functional>
#include <memory>

class QWidget;

namespace pellora {

// The floating panel's window as its controller drives it. Frames are in the desktop's y-up
// points. Starting an animation stops the running one of the same property; it starts from the
// current value.
class PanelWindow : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void()>;

    ~PanelWindow() override = default;

    virtual bool isVisible() const = 0;
    virtual platform::ScreenRect frame() const = 0;
    virtual void setFrame(const platform::ScreenRect& frame) = 0;
    virtual void animateFrame(const platform::ScreenRect& frame, double seconds,
                              const QEasingCurve& curve) = 0;
    virtual double alpha() const = 0;
    virtual void setAlpha(double alpha) = 0;
    // `completion` runs once the animation reaches its end, not when another one replaces it.
    virtual void animateAlpha(double alpha, double seconds, const QEasingCurve& curve,
                              Completion completion) = 0;
    // Maps the window if need be, raises it and asks for the keyboard.
    virtual void orderFrontAndMakeKey() = 0;
    virtual void orderOut() = 0;

    // Replaces the content; the old content is deleted.
    virtual void setContent(std::unique_ptr<QWidget> content) = 0;
    virtual QWidget* content() const = 0;

    // Whether the panel itself has the keyboard.
    virtual bool hasKeyboard() const = 0;
    virtual PanelWindowKind keyWindowKind() const = 0;
    virtual bool modalWindowUp() const = 0;
    // Hides the window of ours that has the keyboard.
    virtual void orderOutKeyWindow() = 0;

Q_SIGNALS:
    // The keyboard went from the panel, or moved while the panel shows.
    void keyWindowChanged();
    // A window of the panel's own (a dialog, a popup) went away.
    void ownWindowClosed();
};

}  // namespace pellora
