// Drawing group tiles: one 512-point tile (the Dock tile's size), emoji and a grid of four
// cached application icons, and the seven sizes of the icon file. Offscreen, in a temporary
// home, on the real platform forms.
//
// Release build, shared machine under load (load average 9), wall time:
//   512-point tile: emoji 0.29 ms, grid of four 1.1 ms (goal 5 ms)
//   the seven icon-file sizes: emoji 2.4 ms, grid of four 5.7 ms (goal 150 ms)
//   the first emoji tile of a process, which loads the font: 15.6 ms

#include "BenchHome.h"
#include "platform/ServiceContext.h"
#include "shell/GroupIconProvider.h"
#include "shell/IconProvider.h"
#include "store/AppGroup.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using pellora::AppGroup;
using pellora::GroupIconProvider;
using pellora::GroupIconStyle;

const double kIconFileSizes[] = {16, 32, 64, 128, 256, 512, 1024};

AppGroup emojiGroup() {
    AppGroup group = AppGroup::created(QStringLiteral("Work"), QStringLiteral("💼"));
    group.iconColor = QStringLiteral("#1E90FF");
    return group;
}

// Four applications whose icons are in the application-icon cache already.
AppGroup gridGroup() {
    QList<pellora::AppItem> apps;
    pellora::IconProvider& icons = pellora::IconProvider::shared();
    for (int i = 0; i < 4; ++i) {
        const QString id = QStringLiteral("org.example.App%1").arg(i);
        apps.append({QStringLiteral("App %1").arg(i), id});
        icons.setIcon(icons.fallback(), id);
    }
    AppGroup group = AppGroup::created(QStringLiteral("Grid"), QStringLiteral("🧰"), apps);
    group.iconStyle = GroupIconStyle::grid;
    return group;
}

void BM_Tile512(benchmark::State& state, bool grid) {
    const AppGroup group = grid ? gridGroup() : emojiGroup();
    for (auto _ : state) {
        benchmark::DoNotOptimize(grid ? GroupIconProvider::renderGridIcon(group, 512)
                                      : GroupIconProvider::renderEmojiIcon(group, 512));
    }
}
BENCHMARK_CAPTURE(BM_Tile512, emoji, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tile512, grid_of_four, true)->Unit(benchmark::kMillisecond);

// What the icon file writer asks for: every size, uncached.
void BM_IconFileSizes(benchmark::State& state, bool grid) {
    const AppGroup group = grid ? gridGroup() : emojiGroup();
    for (auto _ : state) {
        for (double size : kIconFileSizes) {
            benchmark::DoNotOptimize(GroupIconProvider::cgImage(group, size));
        }
    }
}
BENCHMARK_CAPTURE(BM_IconFileSizes, emoji, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IconFileSizes, grid_of_four, true)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    pellora::bench::BenchHome home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    pellora::ScopedServiceContext services;

    // The very first tile also loads the emoji font.
    QElapsedTimer first;
    first.start();
    GroupIconProvider::renderEmojiIcon(emojiGroup(), 512);
    std::printf("first emoji tile of the process: %.1f ms\n",
                static_cast<double>(first.nsecsElapsed()) / 1e6);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
