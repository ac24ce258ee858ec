/*
 * Shows a group's tile as a preview that opens the emoji picker when clicked, unless the group's
 * style is grid. The stored group drives it: the constructor and setGroup pass it through
 * applyMode for the tooltip, the focus policy and an open picker, while clicks, hit tests and
 * painting read it afresh. Painting draws with the icons already cached and sends the missing ones
 * to a background load, whose end asks for another paint.
 */
#include "shell/GroupIconButton.h"

#include "platform/Dispatch.h"
#include "shell/EmojiPickerButton.h"
#include "shell/EmojiPickerView.h"
#include "shell/GroupIconProvider.h"
#include "shell/IconProvider.h"
#include "shell/Popover.h"

#include <QPainter>

namespace pellora {

GroupIconButton::GroupIconButton(AppGroup group, Binding<QString> emoji, QWidget* parent)
    : QAbstractButton(parent), group_(std::move(group)), emoji_(std::move(emoji)) {
    setFixedSize(side, side);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // click() called from code does not go through hitButton, so the mode is tested here too.
        if (mode(group_) == Mode::picker) {
            EmojiPickerView::togglePicker(picker_, this, emoji_);
        }
    });
    applyMode();
}

void GroupIconButton::setGroup(const AppGroup& group) {
    group_ = group;
    applyMode();
    update();
}

GroupIconButton::Mode GroupIconButton::mode(const AppGroup& group) {
    return group.iconStyle == GroupIconStyle::grid ? Mode::pictureOnly : Mode::picker;
}

QString GroupIconButton::helpText(Mode mode) {
    return mode == Mode::picker
               ? QStringLiteral("Change the emoji")
               : QStringLiteral("Switch the Dock icon to Emoji to change the emoji");
}

bool GroupIconButton::previewIsGrid(const AppGroup& group) {
    // Without applications a grid group previews as the emoji tile, though mode still makes it
    // pictureOnly.
    return group.iconStyle == GroupIconStyle::grid && !group.apps.isEmpty();
}

void GroupIconButton::applyMode() {
    const Mode current = mode(group_);
    setToolTip(helpText(current));
    setFocusPolicy(current == Mode::picker ? Qt::StrongFocus : Qt::NoFocus);
    // The QPointer turns null when the popover is destroyed, so a picker already gone is skipped.
    if (current == Mode::pictureOnly && picker_) {
        picker_->close();
    }
}

bool GroupIconButton::hitButton(const QPoint& pos) const {
    return mode(group_) == Mode::picker && QAbstractButton::hitButton(pos);
}

bool GroupIconButton::showPicker() const {
    return picker_ && picker_->isVisible();
}

QImage GroupIconButton::renderPreview() {
    if (!previewIsGrid(group_)) {
        return GroupIconProvider::renderEmojiIcon(group_, renderSize);
    }
    IconProvider& icons = IconProvider::shared();
    QStringList missing;
    QImage tile = GroupIconProvider::renderGridIcon(group_, renderSize, [&](const QString& id) {
        if (std::optional<QImage> cached = icons.cachedIcon(id)) {
            return *cached;
        }
        missing.append(id);
        return icons.fallback();
    });
    // One batch at a time. Icons found missing meanwhile wait for the repaint that ends the batch,
    // which collects them anew.
    if (!missing.isEmpty() && !loadingIcons_) {
        loadingIcons_ = true;
        platform::Dispatch::shared().global(
            [&icons, missing] {
                for (const QString& id : missing) {
                    icons.icon(id);
                }
            },
            [this] {
                loadingIcons_ = false;
                update();
            },
            this);
    }
    return tile;
}

void GroupIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    EmojiPickerButton::paintBackground(painter, QRectF(rect()), palette());
    const QImage preview = renderPreview();
    if (!preview.isNull()) {
        // (56 - 46) / 2 = 5 on each side; the 128-pixel render is scaled down into that square.
        const double inset = (side - previewSide) / 2.0;
        painter.drawImage(QRectF(inset, inset, previewSide, previewSide), preview);
    }
}

}  // namespace pellora
