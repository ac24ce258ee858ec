/*
 * Turns a design symbol's name into a tinted square image. The name is looked up in a fixed table,
 * the icon file is found in the Adwaita theme, rendered at device pixels and recoloured, and the
 * result is kept in a hash for the next call. When a step finds nothing, the "image missing" icon
 * and then a drawn square stand in. The mutex guards only the hash, so drawing itself runs
 * unlocked.
 */
#include "shell/Symbols.h"

#include "platform/FileLocations.h"
#include "platform/ServiceContext.h"
#include "shell/IconProvider.h"

#include <QPainter>

#include <cmath>
#include <utility>

namespace pellora {

namespace {

struct SymbolRow {
    const char* symbol;
    const char* adwaita;
};

// Design symbol → Adwaita symbolic icon. Shapes differ from the design's; meanings match.
constexpr SymbolRow symbolTable[] = {
    // Panel grid and toolbar.
    {"plus", "list-add-symbolic"},
    {"app.fill", "application-x-executable-symbolic"},
    {"info.circle", "help-about-symbolic"},
    {"eye.slash", "view-conceal-symbolic"},
    {"xmark", "window-close-symbolic"},
    {"exclamationmark.octagon", "emblem-important-symbolic"},
    {"play.fill", "media-playback-start-symbolic"},
    {"arrow.up.forward.square", "send-to-symbolic"},
    {"clock.badge.questionmark", "document-open-recent-symbolic"},
    // Tray menu.
    {"macwindow", "focus-windows-symbolic"},
    {"gear", "emblem-system-symbolic"},
    {"square.grid.2x2", "view-grid-symbolic"},
    // Group editor.
    {"plus.square.on.square", "tab-new-symbolic"},
    {"chevron.right", "go-next-symbolic"},
    {"checkmark.circle", "emblem-ok-symbolic"},
    {"app", "application-x-executable-symbolic"},
    {"minus.circle.fill", "list-remove-symbolic"},
    // Settings window and panes.
    {"paintbrush", "applications-graphics-symbolic"},
    {"keyboard", "input-keyboard-symbolic"},
    {"mic", "audio-input-microphone-symbolic"},
    {"arrow.down.circle", "software-update-available-symbolic"},
    {"externaldrive", "drive-harddisk-symbolic"},
    {"xmark.circle.fill", "process-stop-symbolic"},
    {"circle.lefthalf.filled", "display-brightness-symbolic"},
    {"sun.max", "weather-clear-symbolic"},
    {"moon", "weather-clear-night-symbolic"},
    {"checkmark", "object-select-symbolic"},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    {"checkmark.circle.fill", "emblem-ok-symbolic"},
    {"waveform.circle.fill", "microphone-sensitivity-high-symbolic"},
    {"arrow.up.forward.app", "system-run-symbolic"},
    {"xmark.circle", "process-stop-symbolic"},
    {"dock.rectangle", "user-desktop-symbolic"},
    {"doc.on.doc", "edit-copy-symbolic"},
    // Panel sidebar. Adwaita has no struck-through pin; the menu's words tell the two apart.
    {"sidebar.left", "sidebar-show-symbolic"},
    {"gearshape", "emblem-system-symbolic"},
    {"tray", "folder-symbolic"},
    {"pin", "view-pin-symbolic"},
    {"pin.slash", "view-pin-symbolic"},
    {"trash", "user-trash-symbolic"},
};

// This is already an Adwaita name, not a design symbol, so it goes straight to the theme lookup
// and not through the table.
constexpr const char* missingSymbol = "image-missing-symbolic";

// The line breaks keep the parts apart: without them "a1" at 6 pixels and "a" at 16 would begin
// alike. The colour is written with its alpha, so a translucent tint gets its own entry.
QString cacheKey(const QString& symbol, int pixels, const QColor& color) {
    return symbol + QLatin1Char('\n') + QString::number(pixels) + QLatin1Char('\n') +
           QString::number(color.rgba64(), 16);
}

// A plain outlined square, for a system without any of the icon files.
QImage placeholder(int pixels, const QColor& color) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The line is a twelfth of the side, but at least one pixel. At 24 pixels the pen is 2 and the
    // rectangle runs from 2 to 22; the stroke, centred on that edge, covers 1 to 23 and is not
    // clipped.
    const qreal pen = std::max<qreal>(1.0, pixels / 12.0);
    painter.setPen(QPen(color, pen));
    painter.drawRect(QRectF(pen, pen, pixels - 2 * pen, pixels - 2 * pen));
    return image;
}

}  // namespace

Symbols::Symbols(IconTheme theme) : theme_(std::move(theme)) {}

Symbols& Symbols::shared() {
    return ServiceContext::current().get<Symbols>();
}

std::unique_ptr<Symbols> Symbols::create(ServiceContext& context) {
    const IconTheme user = IconTheme::fromEnvironment(context.get<platform::FileLocations>());
    // Only the search directories come from the user's theme; the theme name is fixed.
    return std::make_unique<Symbols>(IconTheme(QStringLiteral("Adwaita"), user.baseDirectories()));
}

QStringList Symbols::names() {
    QStringList result;
    for (const SymbolRow& row : symbolTable) {
        result.append(QLatin1String(row.symbol));
    }
    return result;
}

// A linear search that returns the first matching row. An unknown symbol gives an empty name,
// which file() turns into an empty path without asking the theme.
QString Symbols::themeIconName(const QString& symbol) {
    for (const SymbolRow& row : symbolTable) {
        if (symbol == QLatin1String(row.symbol)) {
            return QLatin1String(row.adwaita);
        }
    }
    return {};
}

QString Symbols::file(const QString& symbol, int pixelSize) const {
    const QString iconName = themeIconName(symbol);
    return iconName.isEmpty() ? QString() : theme_.lookup(iconName, pixelSize);
}

QImage Symbols::image(const QString& symbol, int pixelSize, const QColor& color,
                      qreal devicePixelRatio) const {
    // Sizes outside 1 to 4096, and ratios that are not finite, not above 0 or greater than 8, give
    // a null image before anything is drawn or cached.
    if (pixelSize < 1 || pixelSize > 4096 || !std::isfinite(devicePixelRatio) ||
        devicePixelRatio <= 0 || devicePixelRatio > 8) {
        return {};
    }
    // Size 16 at ratio 1.5 gives 24 device pixels. Size 1 at ratio 0.25 would round to 0, so the
    // result is held at 1 or more.
    const int pixels = std::max(1, static_cast<int>(std::lround(pixelSize * devicePixelRatio)));
    // The key holds device pixels and not the ratio, so 32 at 1× and 16 at 2× share an entry.
    // Hence the ratio is set on each returned copy.
    const QString key = cacheKey(symbol, pixels, color);
    {
        std::lock_guard lock(mutex_);
        if (auto found = images_.constFind(key); found != images_.constEnd()) {
            // Setting the ratio detaches this copy, so the stored image keeps its own.
            QImage copy = *found;
            copy.setDevicePixelRatio(devicePixelRatio);
            return copy;
        }
    }

    // The lock is not held from here until the insert, so slow file work does not block other
    // callers. Two threads may draw the same key at once; the later insert then replaces the
    // earlier image.
    QString path = file(symbol, pixelSize);
    if (path.isEmpty()) {
        path = theme_.lookup(QLatin1String(missingSymbol), pixelSize);
    }
    QImage image = path.isEmpty() ? QImage() : IconProvider::renderFile(path, pixels);
    if (image.isNull()) {
        image = placeholder(pixels, color);
    } else {
        // SourceIn multiplies the fill by the alpha already in the image, so the format must have
        // an alpha channel. The painter's scope ends with this branch, before the image is stored
        // and shared.
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Keep the shape's coverage, take the colour asked for.
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    {
        std::lock_guard lock(mutex_);
        images_.insert(key, image);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

}  // namespace pellora
