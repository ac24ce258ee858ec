#pragma once

#include "platform/Screens.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

namespace pellora::test {

// Screens as Qt would report them (y-down logical pixels, the primary first), converted to y-up
// points as the real form converts them. Each set announces a change.
class FakeScreens : public platform::Screens {
    Q_OBJECT
public:
    struct QtScreen {
        QString name;
        QRect geometry;
        QRect visibleGeometry;
    };

    void setQtScreens(std::vector<QtScreen> screens);
    // The pixel the pointer is over, in Qt's global coordinates.
    void setQtPointer(QPoint pixel) { pointer_ = pixel; }
    // The screen holding the active window; none or a gone name: the primary.
    void setMainScreenName(QString name) { mainName_ = std::move(name); }

    std::vector<Screen> screens() override;
    std::optional<Screen> mainScreen() override;
    QPointF pointer() override { return coordinates().fromQtPixel(pointer_); }
    platform::ScreenCoordinates coordinates() override;

private:
    std::vector<QtScreen> screens_;
    QPoint pointer_;
    QString mainName_;
};

}  // namespace pellora::test
