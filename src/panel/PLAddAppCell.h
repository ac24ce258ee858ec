#pragma once

#include "panel/Tween.h"

#include <QWidget>

#include <functional>

namespace pellora {

// The last cell of an editable grid: a dashed square with a plus that runs its action (the
// grid's application chooser) when clicked. Exactly as tall as an application tile.
class PLAddAppCell : public QWidget {
    Q_OBJECT
public:
    PLAddAppCell(bool showsTitle, std::function<void()> action, QWidget* parent = nullptr);

    void setShowsTitle(bool showsTitle);
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    bool isHovered() const { return isHovered_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);

    bool showsTitle_;
    std::function<void()> action_;
    bool isHovered_ = false;
    bool pressed_ = false;
    Tween scale_;
    Tween hoverFill_;
};

}  // namespace pellora
