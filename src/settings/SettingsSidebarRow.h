#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace pellora {

// What the sidebar's links and group rows share: 8 × 6 around the content, a rounded fill of
// the text colour at 0.08 while chosen or under the pointer (eased over 0.12 s), and a click
// anywhere on it.
class SettingsSidebarRow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSidebarRow(QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isHovered() const { return hovered_; }

    static constexpr int cornerRadius = 8;
    static constexpr qreal fillOpacity = 0.08;
    static constexpr int hoverMilliseconds = 120;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);

    bool selected_ = false;
    bool hovered_ = false;
    bool pressed_ = false;
    qreal hoverLevel_ = 0;
    QVariantAnimation hoverAnimation_;
};

}  // namespace pellora
