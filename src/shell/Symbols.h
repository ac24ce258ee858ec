#pragma once

#include "shell/IconTheme.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace pellora {

class ServiceContext;

// The symbol images the views draw, named as the design names them ("plus", "gear") and drawn
// from the Adwaita symbolic icons, whatever icon theme the user has chosen, so that every view
// gets the same shapes. Each image is tinted with the colour the view asks for. Any thread.
class Symbols {
public:
    explicit Symbols(IconTheme theme);

    static Symbols& shared();
    static std::unique_ptr<Symbols> create(ServiceContext& context);

    // Every symbol name the views use, and the Adwaita icon each is drawn from ("" if unknown).
    static QStringList names();
    static QString themeIconName(const QString& symbol);

    // The symbol as a square image of `pixelSize` logical pixels at `devicePixelRatio`, its
    // shape filled with `color`. An unknown symbol or a missing file draws the "image missing"
    // symbol, never nothing. Images are kept, so asking again is cheap.
    QImage image(const QString& symbol, int pixelSize, const QColor& color,
                 qreal devicePixelRatio = 1.0) const;

    // The icon file of a symbol, or empty.
    QString file(const QString& symbol, int pixelSize) const;

private:
    IconTheme theme_;
    mutable std::mutex mutex_;
    mutable QHash<QString, QImage> images_;
};

}  // namespace pellora
