/*
 * Turns application identifiers into square images and remembers them. A lookup goes from the
 * identifier to an application URL, then to a file path or a themed icon name, and last through
 * renderFile, where a null image signals failure and makes the caller use the fallback. The
 * constructor therefore settles the fallback before any load can run. Two locks are in play:
 * mutex_ guards the cache alone, while the one in Lifetime keeps the provider alive during
 * background loading.
 */
#include "shell/IconProvider.h"

#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/FileLocations.h"
#include "platform/ServiceContext.h"
#include "platform/Workspace.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace pellora {

namespace {

const QString kGenericIconName = QStringLiteral("application-x-executable");

bool isSvg(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("svg") || suffix == QLatin1String("svgz");
}

}  // namespace

// A null result stands for every failure: an empty path, a folder, a missing file or undecodable
// data. Callers test for it to pick the next source.
QImage IconProvider::renderFile(const QString& path, int pixels) {
    if (path.isEmpty() || pixels <= 0 || !QFileInfo(path).isFile()) {
        return {};
    }
    QImage canvas(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    if (isSvg(path)) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid()) {
            return {};
        }
        // Without this the renderer would stretch a drawing that is not square over the whole
        // canvas.
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        QPainter painter(&canvas);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
        return canvas;
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize original = reader.size();
    // Only shrinking is left to the decoder. A 256×128 picture for 64 pixels is read at 64×32; a
    // 32×32 one is read as it is and enlarged below.
    if (original.isValid() && (original.width() > pixels || original.height() > pixels)) {
        // Decoding straight at the target size where the format can (JPEG, SVG) saves memory.
        reader.setScaledSize(original.scaled(pixels, pixels, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&canvas);
    // The shorter side is padded evenly: a 64×32 image on a 64-pixel canvas is drawn at (0, 16),
    // with transparent bands above and below.
    painter.drawImage((pixels - image.width()) / 2, (pixels - image.height()) / 2, image);
    return canvas;
}

IconProvider::IconProvider(platform::Workspace& workspace, platform::Dispatch& dispatch,
                           IconTheme theme, qreal devicePixelRatio, const QString& bundledFallback)
    : workspace_(workspace),
      dispatch_(dispatch),
      theme_(std::move(theme)),
      devicePixelRatio_(devicePixelRatio > 0 ? devicePixelRatio : 1.0),
      lifetime_(std::make_shared<Lifetime>()) {
    lifetime_->provider = this;
    // Theme folders have whole-number scales, so a ratio of 1.25 looks up scale 2, while the image
    // itself is rendered at 64 × 1.25 = 80 pixels.
    const int scale = std::max(1, static_cast<int>(std::ceil(devicePixelRatio_)));
    fallback_ = imageFor(theme_.lookup(kGenericIconName, iconSize, scale));
    if (fallback_.isNull()) {
        fallback_ = imageFor(bundledFallback);
    }
    // Last resort, a transparent square, so that fallback_ is never null and loadIcon can return
    // it unchecked.
    if (fallback_.isNull()) {
        const int pixels = static_cast<int>(std::lround(iconSize * devicePixelRatio_));
        fallback_ = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        fallback_.fill(Qt::transparent);
        fallback_.setDevicePixelRatio(devicePixelRatio_);
    }
}

IconProvider::~IconProvider() {
    // Waits for a running prefetch job to finish its whole list, as the job holds this mutex
    // shared. This has to happen here, before the members that the job uses are destroyed.
    std::unique_lock lock(lifetime_->mutex);
    lifetime_->provider = nullptr;
}

QImage IconProvider::imageFor(const QString& path) const {
    const int pixels = static_cast<int>(std::lround(iconSize * devicePixelRatio_));
    QImage image = renderFile(path, pixels);
    if (!image.isNull()) {
        image.setDevicePixelRatio(devicePixelRatio_);
    }
    return image;
}

QImage IconProvider::loadIcon(const QString& bundleID) const {
    const std::optional<QUrl> url = workspace_.urlForApplication(bundleID);
    if (!url) {
        return fallback_;
    }
    const platform::ApplicationIcon source = workspace_.iconForApplication(*url);
    QString path = source.filePath;
    // A file path given by the workspace wins; the theme is searched only when there is none. If
    // both are empty, imageFor returns null and the fallback is used.
    if (path.isEmpty() && !source.themeName.isEmpty()) {
        const int scale = std::max(1, static_cast<int>(std::ceil(devicePixelRatio_)));
        path = theme_.lookup(source.themeName, iconSize, scale);
    }
    QImage image = imageFor(path);
    return image.isNull() ? fallback_ : image;
}

QImage IconProvider::icon(const QString& bundleID) {
    if (std::optional<QImage> cached = cachedIcon(bundleID)) {
        return *cached;
    }
    // Loading happens without the lock, so two threads may load the same icon at once; the later
    // store simply overwrites the earlier. A fallback result is cached too, so an application not
    // found now keeps it until setIcon replaces it.
    QImage image = loadIcon(bundleID);
    setIcon(image, bundleID);
    return image;
}

std::optional<QImage> IconProvider::cachedIcon(const QString& bundleID) const {
    std::shared_lock lock(mutex_);
    const auto it = cache_.constFind(bundleID);
    if (it == cache_.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

void IconProvider::setIcon(const QImage& image, const QString& bundleID) {
    std::unique_lock lock(mutex_);
    cache_.insert(bundleID, image);
}

void IconProvider::prefetch(const QStringList& bundleIDs) {
    QStringList missing;
    {
        // The shared lock ends with this block, before the job is handed over, since setIcon needs
        // the same mutex exclusively.
        std::shared_lock lock(mutex_);
        for (const QString& id : bundleIDs) {
            if (!cache_.contains(id)) {
                missing.append(id);
            }
        }
    }
    if (missing.isEmpty()) {
        return;
    }
    // The job captures the Lifetime by shared pointer and not `this`, so it can still check for
    // the provider after the provider is gone.
    dispatch_.global([lifetime = lifetime_, missing] {
        std::shared_lock alive(lifetime->mutex);
        if (IconProvider* provider = lifetime->provider) {
            for (const QString& id : missing) {
                provider->setIcon(provider->loadIcon(id), id);
            }
        }
    });
}

IconProvider& IconProvider::shared() {
    return ServiceContext::current().get<IconProvider>();
}

std::unique_ptr<IconProvider> IconProvider::create(ServiceContext& context) {
    // A ratio above 1 needs a GUI application with a screen; under a plain QCoreApplication, or
    // with no screen, 1.0 is used.
    const qreal ratio = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                            ? QGuiApplication::primaryScreen() ? qGuiApp->devicePixelRatio() : 1.0
                            : 1.0;
    QString bundled;
    if (std::optional<QUrl> url = context.get<platform::MainBundle>().bundle().url(
            QStringLiteral("GenericApplicationIcon"), QStringLiteral("svg"))) {
        bundled = url->toLocalFile();
    }
    return std::make_unique<IconProvider>(
        context.get<platform::Workspace>(), context.get<platform::Dispatch>(),
        IconTheme::fromEnvironment(context.get<platform::FileLocations>()), ratio, bundled);
}

}  // namespace pellora
