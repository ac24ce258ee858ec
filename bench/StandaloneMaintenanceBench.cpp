// The start-up maintenance of standalone copies built from a copy of the built program's
// bundle: the stamp check of ten up-to-date copies on the main thread (it rebuilds nothing),
// and one icon refresh (staging copy, the icon in seven sizes, signing and verifying, rsync onto
// the installed copy, the desktop entry). The tiles are flat colour.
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
#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace pellora {
namespace {

bench::BenchHome* home = nullptr;

std::optional<QImage> flatTile(const AppGroup&, double size) {
    QImage image(static_cast<int>(size), static_cast<int>(size),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 144, 255));
    return image;
}

// Ten standalone groups whose copies this program built.
struct MaintainedCopies {
    ScopedServiceContext services;
    std::unique_ptr<StandaloneGroupManager> manager;
    std::optional<std::string> failure;

    MaintainedCopies() {
        namespace fs = std::filesystem;
        const QString program = home->path("home") + QStringLiteral("/Build/Pellora.app");
        if (!QFileInfo::exists(program)) {
            fs::create_directories(fs::path(program.toStdString()).parent_path());
            fs::copy(PELLORA_BUNDLE_DIR, program.toStdString(),
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        }
        services.install<platform::MainBundle>(std::make_unique<platform::MainBundle>(
            platform::Bundle::forExecutable(program + QStringLiteral("/Contents/MacOS/Pellora"))));
        manager = std::make_unique<StandaloneGroupManager>(
            services.get<platform::FileLocations>(), services.get<platform::Workspace>(),
            services.get<platform::Dispatch>(), services.get<platform::ApplicationRegistry>(),
            services.get<StandaloneFailureAlert>(), services.get<ConfigManager>(), flatTile);
        ConfigManager& store = services.get<ConfigManager>();
        QList<AppGroup> groups;
        for (int i = 0; i < 10; ++i) {
            groups.append(
                AppGroup::created(QStringLiteral("Copy %1").arg(i), QStringLiteral("\u2b50")));
        }
        store.setGroups(groups);
        for (const AppGroup& group : groups) {
            if (const StandaloneFailure built = manager->buildAgent(group, false)) {
                failure = built->description().toStdString();
                return;
            }
        }
    }
};

void staleCheckOfTenCurrentCopies(benchmark::State& state) {
    MaintainedCopies copies;
    if (copies.failure) {
        state.SkipWithError(copies.failure->c_str());
        return;
    }
    for (auto _ : state) {
        copies.manager->refreshStaleAgents();
    }
}
BENCHMARK(staleCheckOfTenCurrentCopies)->Unit(benchmark::kMillisecond);

void iconRefresh(benchmark::State& state) {
    MaintainedCopies copies;
    if (copies.failure) {
        state.SkipWithError(copies.failure->c_str());
        return;
    }
    const AppGroup group = copies.services.get<ConfigManager>().groups().front();
    for (auto _ : state) {
        copies.manager->refreshIcon(group);
    }
}
BENCHMARK(iconRefresh)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pellora

int main(int argc, char** argv) {
    pellora::bench::BenchHome home;
    pellora::home = &home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
