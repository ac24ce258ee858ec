// A whole standalone build of a copy of the built program's bundle: staging copy, customising
// (property list, configuration, seven-size icon file), signing and verifying with the bundle's
// own tool, putting it in place (a first install, or rsync over an earlier one), the forced-quit
// scan and the desktop entry. The tiles are flat colour, so drawing them costs next to nothing.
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
#include <QDir>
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

// The program's bundle, copied once into the temporary home and installed as the main bundle.
struct BuildSetting {
    ScopedServiceContext services;
    std::unique_ptr<StandaloneGroupManager> manager;
    AppGroup group;

    BuildSetting() {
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
        // One group for every run, so a run finds the bundle of the one before as its own.
        static const AppGroup bench =
            AppGroup::created(QStringLiteral("Bench"), QStringLiteral("\u2b50"));
        group = bench;
        QList<AppGroup> groups = services.get<ConfigManager>().groups();
        groups.append(group);
        services.get<ConfigManager>().setGroups(groups);
    }

    // Nothing, or why the build failed.
    std::optional<std::string> build() {
        const StandaloneFailure failure = manager->buildAgent(group, false);
        return failure ? std::optional(failure->description().toStdString()) : std::nullopt;
    }
    QString target() const { return manager->agentBundlePath(group); }
};

void firstBuild(benchmark::State& state) {
    BuildSetting setting;
    for (auto _ : state) {
        if (const auto failure = setting.build()) {
            state.SkipWithError(failure.value().c_str());
            break;
        }
        state.PauseTiming();
        QDir(setting.target()).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(firstBuild)->Unit(benchmark::kMillisecond);

void rebuild(benchmark::State& state) {
    BuildSetting setting;
    if (const auto failure = setting.build()) {
        state.SkipWithError(failure.value().c_str());
        return;
    }
    for (auto _ : state) {
        if (const auto failure = setting.build()) {
            state.SkipWithError(failure.value().c_str());
            break;
        }
    }
}
BENCHMARK(rebuild)->Unit(benchmark::kMillisecond);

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
