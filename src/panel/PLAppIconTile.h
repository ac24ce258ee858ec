#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>

namespace pellora {

// An application's icon, 48 by 48, drawn from the shared icon cache at once when the icon is
// there, else loaded on the thread pool; a placeholder until then. The owning tile sets how it
// is drawn (opacity, growth about the centre, the drop ring); the icon takes no mouse events.
class PLAppIconTile : public QWidget {
    Q_OBJECT
public:
    // Room around the icon for its growth, so it is never cut off.
    static constexpr int margin = 4;

    explicit PLAppIconTile(QWidget* parent = nullptr);

    const QString& bundleID() const { return bundleID_; }
    // Shows another application's icon; the same identifier loads nothing again.
    void setBundleID(const QString& bundleID);
    const std::optional<QImage>& icon() const { return icon_; }

    void setIconOpacity(double opacity);
    void setIconScale(double scale);
    void setRingOpacity(double opacity);
    double iconScale() const { return scale_; }
    double ringOpacity() const { return ringOpacity_; }

    // The square the icon is drawn in, without its growth.
    QRect iconRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void loadIcon();
    void setIcon(const QImage& image);

    QString bundleID_;
    bool started_ = false;
    std::optional<QImage> icon_;
    QPixmap scaled_;  // the icon at 48 points, made once per icon
    double opacity_ = 1.0;
    double scale_ = 1.0;
    double ringOpacity_ = 0.0;
};

}  // namespace pellora
