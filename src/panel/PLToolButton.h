#pragma once

#include "panel/Tween.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace pellora {

// A toolbar button of the grid: a symbol and a label on a rounded hover fill. Its action gets
// the keys held at the click.
class PLToolButton : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void(Qt::KeyboardModifiers)>;

    PLToolButton(const QString& symbol, const QString& label, Action action,
                 QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    const QString& label() const { return label_; }
    void setFace(const QString& symbol, const QString& label);
    bool isHovered() const { return isHovered_; }
    // The label as drawn: cut with "…" when the toolbar is narrower than the buttons want.
    QString shownLabel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setHovered(bool hovered);
    QRect labelRect() const;
    void updateToolTip();

    QString symbol_;
    QString label_;
    Action action_;
    bool isHovered_ = false;
    bool pressed_ = false;
    Tween hoverFill_;
};

}  // namespace pellora
