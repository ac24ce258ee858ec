/*
 * Holds one content widget that fills a translucent top-level window, and cuts that window to a
 * rounded shape when no compositor draws the translucency. The mask depends on both the size and
 * the compositing flag, so a change of either rebuilds it.
 */
#include "panel/PelloraPanel.h"

#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

namespace pellora {

PelloraPanel::PelloraPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      layout_(new QVBoxLayout(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("PelloraPanel"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumSize(1, 1);
}

void PelloraPanel::setContent(std::unique_ptr<QWidget> content) {
    // Deleting the old content lets its observers go with it.
    delete content_;
    // Ownership passes to the panel, which becomes the content's parent in addWidget; null leaves
    // the panel empty.
    content_ = content.release();
    if (content_) {
        content_->setMinimumSize(0, 0);
        content_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        layout_->addWidget(content_);
    }
}

void PelloraPanel::setCompositing(bool compositing) {
    if (compositing == compositing_) {
        return;
    }
    compositing_ = compositing;
    // The mask is brought up to date before the signal, so listeners find the panel in its new
    // state.
    updateMask();
    Q_EMIT compositingChanged(compositing);
}

void PelloraPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateMask();
}

void PelloraPanel::updateMask() {
    if (compositing_) {
        clearMask();
        return;
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

}  // namespace pellora
