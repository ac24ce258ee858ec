#pragma once

#include <QWidget>

namespace pellora {

// A 0.5 strip of the palette's `hairline`, inset 8 on the left and right.
class SidebarHairline : public QWidget {
    Q_OBJECT
public:
    explicit SidebarHairline(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pellora
