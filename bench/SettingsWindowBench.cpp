// The settings window and the setup's backup, on the real platform forms in a temporary home
// (offscreen).
//
// The window with its standard pages over 100 groups of 20 applications: built, laid out and
// painted whole at 680×640, the rows and the first pane included. The first open in the process
// is reported apart (cold); the later ones are warm. A pane switch is the model's choice, the
// turn that rebuilds the detail, and the paint.
//
// The backup of 1,000 groups of 20 applications: the current setup made into its file's bytes
// (export), those bytes read back (decode), and a Replace All import with the store's whole
// chain and the turn after it; the imports alternate between two setups so each replaces one.
//
// Release build, shared machine (load average 5 to 7), medians of 3 runs, wall time:
//   windowOpenCold           94.1 ms (three processes: 82.6, 94.1, 114 ms)
//   windowOpenWarm           70.8 to 98.8 ms
//   paneSwitch/-1             198 ms (each step the next of the six links)
//   paneSwitch/0..5     192, 436, 640, 232, 216, 233 ms (one pane, shown anew each step)
//   backupExport             14.2 ms
//   backupDecode             13.8 ms
//   replaceAllImport        0.167 ms (main thread; the files are written on the writer's thread)
//   replaceAllImportWritten  27.0 ms (until the files are on disk)
// A pane switch rebuilds every group row, and about 40% of it goes to libpng and zlib under
// FreeType, most likely colour emoji glyphs decoded again as they are painted.

#include "BenchHome.h"
#include "platform/ServiceContext.h"
#include "settings/SettingsPages.h"
#include "settings/SettingsView.h"
#include "shell/GroupsBackup.h"
#include "store/AppGroup.h"
#include "store/ConfigManager.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPixmap>

#include <benchmark/benchmark.h>

namespace pellora {
namespace {

constexpr int windowGroups = 100;
constexpr int backupGroups = 1000;
constexpr int appsPerGroup = 20;

QList<AppGroup> manyGroups(int count, const QString& prefix) {
    QList<AppGroup> groups;
    for (int g = 0; g < count; ++g) {
        QList<AppItem> apps;
        for (int a = 0; a < appsPerGroup; ++a) {
            apps.append({QStringLiteral("Application %1").arg(a),
                         QStringLiteral("org.example.%1%2.app%3").arg(prefix).arg(g).arg(a)});
        }
        AppGroup group = AppGroup::created(QStringLiteral("%1 %2").arg(prefix).arg(g),
                                           QStringLiteral("📁"), apps);
        group.iconColor = QStringLiteral("#1E90FF");
        groups.append(group);
    }
    return groups;
}

void openWindow(benchmark::State& state) {
    ScopedServiceContext services;
    ConfigManager& store = services.get<ConfigManager>();
    store.setGroups(manyGroups(windowGroups, QStringLiteral("Group")));
    store.synchronize();
    for (auto _ : state) {
        SettingsView view(SettingsPages::standard());
        view.resize(680, 640);
        view.show();
        const QPixmap painted = view.grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        if (view.groupRows().size() != windowGroups) {
            state.SkipWithError("the rows were not built");
        }
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// Registered first, so its one open is the process's first.
void windowOpenCold(benchmark::State& state) {
    openWindow(state);
}
BENCHMARK(windowOpenCold)->Unit(benchmark::kMillisecond)->Iterations(1);

void windowOpenWarm(benchmark::State& state) {
    openWindow(state);
}
BENCHMARK(windowOpenWarm)->Unit(benchmark::kMillisecond);

// The argument is the link shown each step, or -1 for each link in turn.
void paneSwitch(benchmark::State& state) {
    const bool onePane = state.range(0) >= 0;
    ScopedServiceContext services;
    ConfigManager& store = services.get<ConfigManager>();
    store.setGroups(manyGroups(windowGroups, QStringLiteral("Group")));
    store.synchronize();
    SettingsView view(SettingsPages::standard());
    view.resize(680, 640);
    view.show();
    QCoreApplication::processEvents();
    const QList<SettingsModel::Link>& links = SettingsModel::links();
    qsizetype next = 0;
    for (auto _ : state) {
        const SettingsSidebarItem::Kind kind =
            onePane ? links[state.range(0)].kind : links[next].kind;
        next = (next + 1) % links.size();
        if (onePane) {
            state.PauseTiming();
            // Away first, so each step shows the pane anew.
            view.model().setSidebarItem(
                SettingsSidebarItem::pane(links[(state.range(0) + 1) % links.size()].kind));
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
        view.model().setSidebarItem(SettingsSidebarItem::pane(kind));
        QCoreApplication::processEvents();
        const QPixmap painted = view.grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        if (view.titleLabel()->text() != SettingsModel::paneTitle(kind)) {
            state.SkipWithError("the pane was not shown");
        }
        state.ResumeTiming();
    }
}
BENCHMARK(paneSwitch)->Unit(benchmark::kMillisecond)->DenseRange(-1, 5);

void backupExport(benchmark::State& state) {
    ScopedServiceContext services;
    ConfigManager& store = services.get<ConfigManager>();
    store.setGroups(manyGroups(backupGroups, QStringLiteral("Group")));
    store.synchronize();
    for (auto _ : state) {
        const QByteArray bytes = GroupsBackup::makeCurrentBackupData();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(backupExport)->Unit(benchmark::kMillisecond);

void backupDecode(benchmark::State& state) {
    ScopedServiceContext services;
    ConfigManager& store = services.get<ConfigManager>();
    store.setGroups(manyGroups(backupGroups, QStringLiteral("Group")));
    store.synchronize();
    const QByteArray bytes = GroupsBackup::makeCurrentBackupData();
    for (auto _ : state) {
        const std::optional<GroupsBackup> backup = GroupsBackup::decode(bytes);
        benchmark::DoNotOptimize(backup);
        if (!backup || backup->groups.size() != backupGroups) {
            state.SkipWithError("the backup was not read");
        }
    }
}
BENCHMARK(backupDecode)->Unit(benchmark::kMillisecond);

void replaceAll(benchmark::State& state, bool written) {
    ScopedServiceContext services;
    ConfigManager& store = services.get<ConfigManager>();
    QList<GroupsBackup> backups;
    for (const char* prefix : {"First", "Second"}) {
        store.setGroups(manyGroups(backupGroups, QString::fromLatin1(prefix)));
        store.synchronize();
        backups.append(*GroupsBackup::decode(GroupsBackup::makeCurrentBackupData()));
    }
    qsizetype next = 0;
    for (auto _ : state) {
        const GroupsBackup& backup = backups[next];
        next = 1 - next;
        const auto [count, replaced] = GroupsBackup::apply(backup, false);
        QCoreApplication::processEvents();
        if (written) {
            store.synchronize();
        }
        state.PauseTiming();
        if (count != backupGroups || !replaced ||
            store.groups().first().id != backup.groups.first().id) {
            state.SkipWithError("the import did not replace the setup");
        }
        state.ResumeTiming();
    }
    store.synchronize();
}

// The main thread's share: the files are written on the writer's thread.
void replaceAllImport(benchmark::State& state) {
    replaceAll(state, false);
}
BENCHMARK(replaceAllImport)->Unit(benchmark::kMillisecond);

// The same, waiting until the files are on disk.
void replaceAllImportWritten(benchmark::State& state) {
    replaceAll(state, true);
}
BENCHMARK(replaceAllImportWritten)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pellora

int main(int argc, char** argv) {
    pellora::bench::BenchHome home;
    QFile::setPermissions(home.path("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Widgets are painted into images; no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
