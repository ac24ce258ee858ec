#pragma once

#include "platform/ColorScheme.h"
#include "store/PLTheme.h"

#include <QPointer>
#include <QWidget>

namespace pellora {

// The look of the selected sidebar row: a rounded `selBG` fill, with a 0.5 `hairline` border
// drawn inside it in the dark scheme, or the palette's `selShadow` under it in the light one.
//
// The shadow falls outside the row, and a widget cannot paint outside itself, so the background
// is a sibling of its row, stacked just under it and a few points larger. It follows the row's
// geometry, visibility and parent; with no parent to share it lies inside the row.
class SelectedRowBackground : public QWidget {
    Q_OBJECT
public:
    // Room on each side for the shadow.
    static constexpr int shadowMargin = 3;

    explicit SelectedRowBackground(QWidget* row);
    ~SelectedRowBackground() override;

    // 0 (not drawn) to 1, for the selection blend.
    qreal opacity() const { return opacity_; }
    void setOpacity(qreal opacity);

    // The look itself, for `shape` in painter coordinates.
    static void paint(QPainter& painter, const QRectF& shape, const PLTheme& theme,
                      platform::ColorScheme scheme);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    QRect rowShape() const;

    QPointer<QWidget> row_;
    qreal opacity_ = 0;
};

}  // namespace pellora
