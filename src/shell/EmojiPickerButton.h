#pragma once

#include "shell/Binding.h"

#include <QAbstractButton>
#include <QPointer>
#include <QString>

class QPainter;

namespace pellora {
class Popover;

// A square showing the chosen emoji in large type; a click opens the emoji picker under it,
// a second click closes it.
class EmojiPickerButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 56;
    static constexpr int cornerRadius = 12;
    static constexpr double emojiPoints = 30;

    explicit EmojiPickerButton(Binding<QString> selection, QWidget* parent = nullptr);

    // The open picker's popover, if any.
    Popover* picker() const { return picker_.data(); }
    bool showPicker() const;

    QSize sizeHint() const override { return {side, side}; }

    // The square's rounded background, shared with the group icon button.
    static void paintBackground(QPainter& painter, const QRectF& rect, const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Binding<QString> selection_;
    QPointer<Popover> picker_;
};

}  // namespace pellora
