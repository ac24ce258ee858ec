// The group editor's Apply: a group of 50 applications among 100 groups of 20, on the real
// platform forms in a temporary home. Each step is one edit of the draft and its Apply, with
// the store's whole chain (save handed to the writer, prune, icon cache, shortcut refresh) and
// the later turn it schedules; the files are written off the main thread. Standalone: the
// group has a copy that is not running, so its icon refresh is asked for.
//
// Release build, shared machine under load (load average 30), medians of 5 runs, wall time on
// the main thread per edit and Apply:
//   plain       0.013 ms
//   standalone  0.012 ms
//
// The editor of that group built, laid out and painted whole (offscreen), its 50 rows included;
// the rows' icons are looked up on the thread pool and arrive on later turns, so the first
// paint shows placeholders and no icon file is read on the main thread:
//   editorBuiltAndPainted  18.6 ms (runs of 15.7 to 20.5 ms, load average 12)

#include "BenchHome.h"
#include "platform/ServiceContext.h"
#include "settings/AppIconThumbnail.h"
#include "settings/AppListView.h"
#include "settings/AppListViewModel.h"
#include "settings/AppRow.h"
#include "store/AppGroup.h"
#include "store/ConfigManager.h"

#include <QApplication>
#include <QPixmap>

#include <benchmark/benchmark.h>

namespace pellora {
namespace {

constexpr int groupCount = 100;
constexpr int appsPerGroup = 20;
constexpr int editedApps = 50;

QList<AppGroup> manyGroups() {
    QList<AppGroup> groups;
    for (int g = 0; g < groupCount; ++g) {
        QList<AppItem> apps;
        const int count = g == groupCount / 2 ? editedApps : appsPerGroup;
        for (int a = 0; a < count; ++a) {
            apps.append({QStringLiteral("Application %1").arg(a),
                         QStringLiteral("org.example.group%1.app%2").arg(g).arg(a)});
        }
        AppGroup group =
            AppGroup::created(QStringLiteral("Group %1").arg(g), QStringLiteral("📁"), apps);
        group.iconColor = QStringLiteral("#1E90FF");
        group.popupColumns = 4;
        groups.append(group);
    }
    return groups;
}

void apply(benchmark::State& state, bool standalone) {
    ScopedServiceContext services;
    ConfigManager& store = services.get<ConfigManager>();
    QList<AppGroup> groups = manyGroups();
    groups[groupCount / 2].isStandalone = standalone;
    store.setGroups(groups);
    store.synchronize();
    AppListViewModel editor(groups[groupCount / 2].id);
    bool renamed = false;
    for (auto _ : state) {
        DraftAppearance draft = editor.draft();
        renamed = !renamed;
        draft.name = renamed ? QStringLiteral("Renamed") : QStringLiteral("Group");
        editor.setDraft(draft);
        editor.applyDraft();
        QCoreApplication::processEvents();
    }
    if (editor.hasChanges() || editor.appliedNotice().has_value() != standalone) {
        state.SkipWithError("Apply did not store the draft");
    }
    store.synchronize();
}

void applyPlain(benchmark::State& state) {
    apply(state, false);
}
BENCHMARK(applyPlain)->Unit(benchmark::kMillisecond);

void applyStandalone(benchmark::State& state) {
    apply(state, true);
}
BENCHMARK(applyStandalone)->Unit(benchmark::kMillisecond);

void editorBuiltAndPainted(benchmark::State& state) {
    ScopedServiceContext services;
    ConfigManager& store = services.get<ConfigManager>();
    const QList<AppGroup> groups = manyGroups();
    store.setGroups(groups);
    store.synchronize();
    const QUuid id = groups[groupCount / 2].id;
    bool first = true;
    for (auto _ : state) {
        AppListView editor(id);
        editor.resize(560, 700);
        editor.show();
        const QPixmap painted = editor.grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        if (editor.rows().size() != editedApps) {
            state.SkipWithError("the rows were not built");
        }
        // The lookups deliver on later turns: an icon shown now would have been read here.
        for (AppRow* row : editor.rows()) {
            if (first && row->thumbnail()->showsIcon()) {
                state.SkipWithError("an icon was read on the main thread");
                break;
            }
        }
        first = false;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(editorBuiltAndPainted)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pellora

int main(int argc, char** argv) {
    pellora::bench::BenchHome home;
    // Widgets are painted into images; no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
