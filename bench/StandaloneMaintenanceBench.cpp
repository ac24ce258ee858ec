// The start-up maintenance of standalone copies built from a copy of the built program's
// bundle: the stamp check of ten up-to-date copies on the main thread (it rebuilds nothing),
// and one icon refresh (staging copy, the icon in seven sizes, signing and verifying, rsync onto
// the installed copy, the desktop entry). The tiles are flat colour.
#include "StandaloneBenchProgram.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace pellora {
namespace {

bench::BenchHome* home = nullptr;

// Ten standalone groups whose copies this program built.
struct MaintainedCopies {
    ScopedServiceContext services;
    std::unique_ptr<StandaloneGroupManager> manager;
    std::optional<std::string> failure;

    MaintainedCopies() : manager(bench::builderOfProgramCopy(*home, services)) {
        // The same groups for every run, so a run finds the copies of the one before as theirs.
        static const QList<AppGroup> groups = [] {
            QList<AppGroup> made;
            for (int i = 0; i < 10; ++i) {
                made.append(
                    AppGroup::created(QStringLiteral("Copy %1").arg(i), QStringLiteral("\u2b50")));
            }
            return made;
        }();
        services.get<ConfigManager>().setGroups(groups);
        for (const AppGroup& group : groups) {
            if (manager->installedStamp(group) == StandaloneGroupManager::currentStamp()) {
                manager->setStandalone(group, true);
                continue;
            }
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
