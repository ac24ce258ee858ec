/*
 * Sets up a standalone group manager that works on a private copy of the program's bundle. The
 * copy has to be in place first, then it becomes the main bundle in the caller's service context,
 * and last the manager is built from services of that same context.
 */
#pragma once

#include "BenchHome.h"
#include "platform/ApplicationRegistry.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/FileLocations.h"
#include "platform/ServiceContext.h"
#include "platform/Workspace.h"
#include "standalone/StandaloneFailureAlert.h"
#include "standalone/StandaloneGroupManager.h"
#include "store/ConfigManager.h"

#include <QColor>
#include <QFileInfo>
#include <QImage>

#include <filesystem>
#include <memory>

namespace pellora::bench {

// The program's bundle, copied once into the benchmark's home and installed as the main bundle,
// with a builder whose tiles are flat colour, so drawing them costs next to nothing.
inline std::unique_ptr<StandaloneGroupManager> builderOfProgramCopy(
    const BenchHome& home, ScopedServiceContext& services) {
    namespace fs = std::filesystem;
    const QString program = home.path("home") + QStringLiteral("/Build/Pellora.app");
    // A later call with the same home finds the copy and skips this. Only the parent directory is
    // made here, because the recursive copy creates the bundle directory itself. Symbolic links
    // are copied as links, not followed, and a failed copy throws.
    if (!QFileInfo::exists(program)) {
        fs::create_directories(fs::path(program.toStdString()).parent_path());
        fs::copy(PELLORA_BUNDLE_DIR, program.toStdString(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    services.install<platform::MainBundle>(std::make_unique<platform::MainBundle>(
        platform::Bundle::forExecutable(program + QStringLiteral("/Contents/MacOS/Pellora"))));
    return std::make_unique<StandaloneGroupManager>(
        services.get<platform::FileLocations>(), services.get<platform::Workspace>(),
        services.get<platform::Dispatch>(), services.get<platform::ApplicationRegistry>(),
        services.get<StandaloneFailureAlert>(), services.get<ConfigManager>(),
        [](const AppGroup&, double size) -> std::optional<QImage> {
            // The fractional part of the size is dropped. A new QImage starts with uninitialised
            // pixels, so the fill must cover it before it is returned.
            QImage image(static_cast<int>(size), static_cast<int>(size),
                         QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(30, 144, 255));
            return image;
        });
}

}  // namespace pellora::bench
