#pragma once

#include "store/PLTheme.h"

#include <QString>
#include <QWidget>

namespace pellora {

// One line of plain text in a colour of the palette in effect, read when painting, so a theme
// change needs only a repaint. Text that does not fit is cut at the tail with an ellipsis;
// markup is never interpreted.
class ThemedLabel : public QWidget {
    Q_OBJECT
public:
    using ColorRole = QColor PLTheme::*;

    explicit ThemedLabel(QWidget* parent = nullptr);
    ThemedLabel(const QString& text, const QFont& font, ColorRole role, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    ColorRole colorRole() const { return role_; }
    void setColorRole(ColorRole role);
    // Horizontal alignment; the text is always centred vertically.
    void setAlignment(Qt::Alignment alignment);
    // The text as drawn in the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString text_;
    ColorRole role_ = &PLTheme::text;
    Qt::Alignment alignment_ = Qt::AlignLeft;
};

}  // namespace pellora
