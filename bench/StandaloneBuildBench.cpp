// A whole standalone build of a copy of the built program's bundle: staging copy, customising
// (property list, configuration, seven-size icon file), signing and verifying with the bundle's
// own tool, putting it in place (a first install, or rsync over an earlier one), the forced-quit
// scan and the desktop entry. The tiles are flat colour, so drawing them costs next to nothing.
#include "StandaloneBenchProgram.h"

#include <QDir>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace pellora {
namespace {

bench::BenchHome* home = nullptr;

struct BuildSetting {
    ScopedServiceContext services;
    std::unique_ptr<StandaloneGroupManager> manager;
    AppGroup group;

    BuildSetting() : manager(bench::builderOfProgramCopy(*home, services)) {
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
