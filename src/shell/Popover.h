#pragma once

#include <QFrame>
#include <QPainterPath>
#include <QRect>

class QVBoxLayout;

namespace pellora {

// A small window attached to a control, its arrow pointing at the control: below it, or above
// it when there is no room below. It closes on a click outside it and on Escape; the click that
// closes it is not passed on, so a click on its own control closes it and does not reopen it.
// As a popup it never takes activation from the window it belongs to.
class Popover : public QFrame {
    Q_OBJECT
public:
    static constexpr int arrowHeight = 8;
    static constexpr int arrowHalfWidth = 9;
    static constexpr int cornerRadius = 10;

    struct Placement {
        QRect frame;        // the whole window, arrow included
        bool below = true;  // under the control, arrow on top
        int arrowX = 0;     // the arrow's tip, from the frame's left edge
    };
    // Where a popover of `size` (arrow included) goes for a control at `anchor`, inside
    // `available`: centred under the control, above it when it fits only there, else on the
    // side with more room; moved sideways to stay inside, with the arrow still on the control.
    static Placement place(const QRect& anchor, const QSize& size, const QRect& available);

    // The popover takes `content` as its child.
    explicit Popover(QWidget* content, QWidget* parent = nullptr);

    // Shows it attached to `anchor`, on the anchor's screen.
    void popUp(QWidget* anchor);
    QWidget* content() const { return content_; }
    const Placement& placement() const { return placement_; }

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPainterPath outline() const;
    void applyPlacement(const Placement& placement);

    QWidget* content_;
    QVBoxLayout* layout_;
    Placement placement_;
};

}  // namespace pellora
