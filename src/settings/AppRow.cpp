/*
 * Lays out one application as icon, two lines of text and a remove button. The row changes no list
 * itself: a click runs the handler it was given, and that may lead to the row being deleted.
 */
#include "settings/AppRow.h"

#include "settings/AppIconThumbnail.h"
#include "settings/PaneWidgets.h"
#include "shell/Symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

namespace pellora {

namespace {

const QColor systemRed(0xFF, 0x3B, 0x30);
constexpr int removePoints = static_cast<int>(pane::title3Points);

}  // namespace

AppRow::AppRow(AppItem app, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent), app_(std::move(app)), onRemove_(std::move(onRemove)) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(10);
    // Reads app_ and not the parameter, which has been moved from by now.
    thumbnail_ = new AppIconThumbnail(app_.bundleID, this);
    line->addWidget(thumbnail_, 0, Qt::AlignCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    name_ = pane::plainLabel(app_.name, pane::bodyPoints, this);
    identifier_ = pane::secondaryLabel(app_.bundleID, pane::captionPoints, this);
    texts->addWidget(name_);
    texts->addWidget(identifier_);
    // The texts take the spare width, which keeps the button at the far edge.
    line->addLayout(texts, 1);

    remove_ = new QToolButton(this);
    remove_->setAutoRaise(true);
    remove_->setAccessibleName(QStringLiteral("Remove"));
    remove_->setIconSize(QSize(removePoints, removePoints));
    line->addWidget(remove_);
    connect(remove_, &QToolButton::clicked, this, [this] {
        // The editor may rebuild its rows for this; nothing of the row is used afterwards.
        if (const std::function<void()> remove = onRemove_) {
            // Called through a local copy, so the function object stays alive even if onRemove_ is
            // destroyed with the row during the call. An empty handler makes the click do nothing.
            remove();
        }
    });
    applyPalette();
}

void AppRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyPalette();
    }
}

// The icon is a finished image, so it is drawn again here, with the current pixel ratio, whenever
// the palette changes.
void AppRow::applyPalette() {
    remove_->setIcon(QPixmap::fromImage(Symbols::shared().image(
        QStringLiteral("minus.circle.fill"), removePoints, systemRed, devicePixelRatioF())));
}

}  // namespace pellora
