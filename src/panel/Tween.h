#pragma once

#include <QColor>
#include <QEasingCurve>

#include <functional>

class QVariantAnimation;
class QWidget;

namespace pellora {

// A number a view draws with (a growth, a fill's strength) that moves to new targets over time.
// Each step repaints the owner, or goes to `onChange` when one is given. The animation is made
// on first use, so views that never animate pay nothing.
class Tween {
public:
    explicit Tween(QWidget* owner, double initial = 0.0, std::function<void(double)> onChange = {});

    double value() const { return value_; }
    double target() const { return target_; }
    void animateTo(double target, int milliseconds, const QEasingCurve& curve);
    // `from` moved towards `to` by `amount` (0 to 1), alpha included.
    static QColor blend(const QColor& from, const QColor& to, double amount);

    // The value at once, stopping any animation.
    void set(double value);

private:
    void apply(double value);

    QWidget* owner_;
    double value_;
    double target_;
    std::function<void(double)> onChange_;
    QVariantAnimation* animation_ = nullptr;
};

}  // namespace pellora
