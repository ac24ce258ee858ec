#pragma once

#include "panel/Tween.h"
#include "shell/Popover.h"

#include <QPointer>
#include <QWidget>

namespace pellora {

// The toolbar's info button: a click opens a popover with the close-all button's key hints, a
// click in the popover or a second click on the button closes it.
class PLInfoButton : public QWidget {
    Q_OBJECT
public:
    explicit PLInfoButton(QWidget* parent = nullptr);
    ~PLInfoButton() override;

    bool showingHint() const { return showingHint_; }
    void setShowingHint(bool showing);
    bool isHovered() const { return isHovered_; }
    // The open popover, or null.
    Popover* popover() const { return popover_; }

    // The popover's three lines.
    static QStringList hintLines();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void showingHintChanged(bool showing);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setHovered(bool hovered);

    bool showingHint_ = false;
    bool isHovered_ = false;
    bool pressed_ = false;
    Tween hoverFill_;
    QPointer<Popover> popover_;
};

}  // namespace pellora
