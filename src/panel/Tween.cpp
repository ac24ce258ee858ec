/*
 * Moves a number to a target over time and reports each new value to a callback or by repainting
 * the owner. Animation steps and direct sets both pass through apply, which ignores repeats.
 */
#include "panel/Tween.h"

#include <QVariantAnimation>
#include <QWidget>

namespace pellora {

Tween::Tween(QWidget* owner, double initial, std::function<void(double)> onChange)
    : owner_(owner), value_(initial), target_(initial), onChange_(std::move(onChange)) {}

void Tween::animateTo(double target, int milliseconds, const QEasingCurve& curve) {
    target_ = target;
    if (!animation_) {
        animation_ = new QVariantAnimation(owner_);
        // The handler captures this tween, so it must stay at the same address while the animation
        // can run.
        QObject::connect(animation_, &QVariantAnimation::valueChanged, owner_,
                         [this](const QVariant& value) { apply(value.toDouble()); });
    }
    animation_->stop();
    if (value_ == target) {
        return;
    }
    animation_->setDuration(milliseconds);
    animation_->setEasingCurve(curve);
    // Retargeting midway goes on from the value reached, not from the old start.
    animation_->setStartValue(value_);
    animation_->setEndValue(target);
    animation_->start();
}

void Tween::set(double value) {
    if (animation_) {
        // Otherwise the next step would overwrite the value set here.
        animation_->stop();
    }
    target_ = value;
    apply(value);
}

QColor Tween::blend(const QColor& from, const QColor& to, double amount) {
    // From 0.2 to 0.6 by 0.5 gives 0.4.
    auto mix = [amount](float a, float b) { return static_cast<float>(a + (b - a) * amount); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

void Tween::apply(double value) {
    if (value == value_) {
        return;
    }
    value_ = value;
    if (onChange_) {
        onChange_(value);
    } else {
        owner_->update();
    }
}

}  // namespace pellora
