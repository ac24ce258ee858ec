/*
 * Shows an info symbol whose colour follows a hover tween, and opens a popover of hint lines on a
 * left click. Clicks on the button, clicks in the content, the popover's closed signal and the
 * hiding of the button all lead to setShowingHint(), which keeps the flag, the popover and the
 * outgoing signal in step. The popover is built at the first opening and shown again later for as
 * long as its QPointer still holds it.
 */
#include "panel/PLInfoButton.h"

#include "panel/AppGridModel.h"
#include "panel/SpringEasing.h"
#include "shell/AdaptedTexts.h"
#include "shell/Popover.h"
#include "shell/SpecFont.h"
#include "shell/Symbols.h"
#include "store/PLThemeKey.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace pellora {

namespace {

constexpr int symbolSize = 13;
constexpr int horizontalPadding = 12;
constexpr int hintPoints = 12;
constexpr int hintPadding = 12;
constexpr int hintSpacing = 4;

// The popover's content: a plain button over the three lines; a click anywhere closes it.
class HintContent : public QWidget {
public:
    HintContent(std::function<void()> onClick, const PLTheme& theme)
        : onClick_(std::move(onClick)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(hintPadding, hintPadding, hintPadding, hintPadding);
        layout->setSpacing(hintSpacing);
        for (const QString& line : PLInfoButton::hintLines()) {
            auto* label = new QLabel(line, this);
            // Plain text stops QLabel from guessing whether a line is rich text.
            label->setTextFormat(Qt::PlainText);
            label->setFont(specFont(hintPoints));
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, theme.text);
            label->setPalette(palette);
            layout->addWidget(label, 0, Qt::AlignLeft);
        }
    }

protected:
    // Accepting the press keeps it from going on to the parent widget; the click is decided at the
    // release.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A press dragged off the content and released outside does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            onClick_();
        }
    }

private:
    std::function<void()> onClick_;
};

}  // namespace

PLInfoButton::PLInfoButton(QWidget* parent) : QWidget(parent), hoverFill_(this) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Close All Button Shortcuts"));
}

PLInfoButton::~PLInfoButton() {
    // The popover goes while this object's members still exist; in ~QWidget they would be gone. If
    // none was made, the pointer is null and the delete does nothing.
    delete popover_.data();
}

QStringList PLInfoButton::hintLines() {
    return {QStringLiteral("Close All Button Shortcuts:"), adaptedTexts::forceQuitHint.toString(),
            adaptedTexts::gracefulQuitHint.toString()};
}

QSize PLInfoButton::sizeHint() const {
    // The width is 12 + 13 + 12 = 37; the height is the toolbar's.
    return {horizontalPadding + symbolSize + horizontalPadding, AppGridModel::toolbarHeight};
}

void PLInfoButton::setShowingHint(bool showing) {
    if (showing == showingHint_) {
        return;
    }
    // The flag changes before the popover does. If hiding reports closed, the nested
    // setShowingHint(false) finds the flag already false and returns, so the signal goes out once.
    showingHint_ = showing;
    if (showing) {
        if (!popover_) {
            popover_ = new Popover(this);
            popover_->setContent(new HintContent([this] { setShowingHint(false); }, plTheme(this)));
            connect(popover_, &Popover::closed, this, [this] { setShowingHint(false); });
        }
        // The button sits at the bottom of the panel: above it, unless there is no room.
        popover_->popup(Popover::Placement::above);
    } else if (popover_ && popover_->isVisible()) {
        // Hidden, not deleted, so the next opening can reuse it.
        popover_->hide();
    }
    Q_EMIT showingHintChanged(showingHint_);
}

void PLInfoButton::setHovered(bool hovered) {
    if (hovered != isHovered_) {
        isHovered_ = hovered;
        hoverFill_.animateTo(hovered ? 1.0 : 0.0, easeOutDuration, easeOut());
    }
}

void PLInfoButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const PLTheme theme = plTheme(this);
    const QImage image = Symbols::shared().image(
        QStringLiteral("info.circle"), symbolSize,
        Tween::blend(theme.text, PLTheme::accent(), hoverFill_.value()), devicePixelRatioF());
    painter.drawImage(QPointF(horizontalPadding, (height() - symbolSize) / 2.0), image);
}

void PLInfoButton::enterEvent(QEnterEvent*) {
    setHovered(true);
}

void PLInfoButton::leaveEvent(QEvent*) {
    setHovered(false);
}

void PLInfoButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        event->accept();
    }
}

void PLInfoButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // A click needs both a press that began here and a release inside the button.
    const bool click = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) {
        setShowingHint(!showingHint_);
    }
}

void PLInfoButton::hideEvent(QHideEvent* event) {
    // The popover hangs on the button, so it closes when the button leaves the screen.
    setShowingHint(false);
    QWidget::hideEvent(event);
}

}  // namespace pellora
