#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace pellora {

// An application's icon in a small square: a placeholder symbol until the icon, looked up off
// the main thread, arrives. A late icon meant for another application is never shown.
class AppIconThumbnail : public QWidget {
    Q_OBJECT

public:
    explicit AppIconThumbnail(const QString& bundleID = {}, QWidget* parent = nullptr);

    const QString& bundleID() const { return bundleID_; }
    // Shows the placeholder and looks up this application's icon, while shown.
    void setBundleID(const QString& bundleID);

    bool showsIcon() const { return !icon_.isNull(); }
    const QImage& icon() const { return icon_; }

    QSize sizeHint() const override { return {30, 30}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void loadIcon();

    QString bundleID_;
    QImage icon_;
    // The identifier whose lookup is under way, so one show starts one lookup.
    QString loading_;
};

}  // namespace pellora
