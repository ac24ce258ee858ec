/*
 * Shows a phrase in quotes, shortened to fit, with a copy button that fades in under the pointer.
 * The hover animation writes hover_, which sets both the button's opacity and the strength of the
 * background. Copying puts the bare phrase on the clipboard and sets copied_, which turns the icon
 * into a green checkmark until a timed reset.
 */
#include "settings/SiriPhraseRow.h"

#include "platform/Dispatch.h"
#include "settings/PaneWidgets.h"
#include "shell/EasingCurves.h"
#include "shell/Symbols.h"

#include <QClipboard>
#include <QEnterEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>
#include <QVariantAnimation>

namespace pellora {

namespace {

constexpr qreal phrasePoints = 12;
constexpr int copySymbolPoints = 10;
constexpr qreal cornerRadius = 6;
constexpr int hoverMilliseconds = 120;

// For display only: copyPhrase() uses phrase_, so the curly quotes never reach the clipboard.
QString quoted(const QString& phrase) {
    return QStringLiteral("\u201C") + phrase + QStringLiteral("\u201D");
}

}  // namespace

SiriPhraseRow::SiriPhraseRow(const QString& phrase, QWidget* parent)
    : QWidget(parent), phrase_(phrase) {
    setAttribute(Qt::WA_Hover);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(10, 5, 10, 5);
    line->setSpacing(8);

    text_ = new QLabel(this);
    text_->setTextFormat(Qt::PlainText);
    text_->setFont(pane::monospacedFont(phrasePoints));
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The label is cut to the row's width, never the row widened to the phrase.
    text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text_->setMinimumWidth(0);
    line->addWidget(text_, 1);

    copy_ = new QToolButton(this);
    copy_->setAutoRaise(true);
    // Clicking the button leaves the keyboard focus where it was.
    copy_->setFocusPolicy(Qt::NoFocus);
    copy_->setToolTip(QStringLiteral("Copy phrase"));
    copy_->setAccessibleName(QStringLiteral("Copy phrase"));
    copy_->setIconSize(QSize(copySymbolPoints, copySymbolPoints));
    // Hidden by transparency, so the row keeps the button's room.
    copyOpacity_ = new QGraphicsOpacityEffect(copy_);
    // The button takes ownership of the effect, so copyOpacity_ is valid only as long as copy_ is.
    copy_->setGraphicsEffect(copyOpacity_);
    line->addWidget(copy_);

    hoverAnimation_ = new QVariantAnimation(this);
    hoverAnimation_->setDuration(hoverMilliseconds);
    hoverAnimation_->setEasingCurve(easingCurves::easeInOut());
    connect(hoverAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        hover_ = value.toReal();
        showButton();
        update();
    });

    connect(copy_, &QToolButton::clicked, this, &SiriPhraseRow::copyPhrase);
    showPhrase();
    showButton();
}

void SiriPhraseRow::setPhrase(const QString& phrase) {
    if (phrase == phrase_) {
        return;
    }
    phrase_ = phrase;
    showPhrase();
}

qreal SiriPhraseRow::buttonOpacity() const {
    return copyOpacity_->opacity();
}

void SiriPhraseRow::copyPhrase() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(phrase_, QClipboard::Clipboard);
    setCopied(true);
    // Not cancelled by a later copy: the first reset ends the mark of both.
    platform::Dispatch::shared().mainAfter(
        copiedSeconds, [this] { setCopied(false); }, this);
}

void SiriPhraseRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void SiriPhraseRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void SiriPhraseRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    // The fill is drawn even at rest: alpha 0.05 when idle, 0.065 halfway through the animation
    // and 0.08 when fully hovered.
    fill.setAlphaF(0.05 + 0.03 * hover_);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, fill);
}

void SiriPhraseRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Qt lets the layout place the label before this handler runs, so the text is cut to the new
    // width and not the old one.
    showPhrase();
}

void SiriPhraseRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // The icon is a pixmap in a fixed colour and has to be drawn again for the new palette.
        showButton();
    }
}

void SiriPhraseRow::setHovered(bool hovered) {
    if (hovered == hovered_) {
        return;
    }
    hovered_ = hovered;
    hoverAnimation_->stop();
    // Continues from the current level, so a quick exit and return doesn't flicker.
    hoverAnimation_->setStartValue(hover_);
    hoverAnimation_->setEndValue(hovered ? 1.0 : 0.0);
    hoverAnimation_->start();
}

void SiriPhraseRow::setCopied(bool copied) {
    copied_ = copied;
    showButton();
}

void SiriPhraseRow::showPhrase() {
    // Always cut from the whole phrase and not from the label's text, so widening the row brings
    // the missing part back.
    const QString whole = quoted(phrase_);
    const int room = text_->contentsRect().width();
    // Cutting the middle keeps both quote marks and both ends of the phrase. A label without width
    // yet gets the whole text, as there is nothing to fit it to.
    text_->setText(room > 0 ? QFontMetrics(text_->font()).elidedText(whole, Qt::ElideMiddle, room)
                            : whole);
}

void SiriPhraseRow::showButton() {
    const QColor colour = copied_ ? pane::systemGreen : pane::secondary(palette());
    copy_->setIcon(QPixmap::fromImage(Symbols::shared().image(
        copied_ ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), copySymbolPoints,
        colour, devicePixelRatioF())));
    // The checkmark stays fully visible even if the pointer leaves. When the mark ends, the
    // opacity falls back to hover_, which is 0 if the pointer has gone.
    copyOpacity_->setOpacity(copied_ ? 1.0 : hover_);
}

}  // namespace pellora
