// The group store with a large groups file: 1,000 groups of 20 applications each, on the real
// platform forms in a temporary home.
//
// One mutation (reorderOneApp), release build, shared machine under load (medians, wall time):
//   all writes on the main thread (file, then the mirror written to the defaults file at once):
//     main thread 23.4 ms (the mirror's write alone 15.2 ms), so also 23.4 ms until on disk
//   encoding, the groups file and the defaults written off the main thread:
//     main thread 0.15 ms; until the file and the mirror are on disk 25 ms

#include "BenchHome.h"
#include "platform/ApplicationReader.h"
#include "platform/AtomicFile.h"
#include "platform/Dispatch.h"
#include "platform/FileLocations.h"
#include "platform/ServiceContext.h"
#include "platform/UserDefaults.h"
#include "store/AppGroup.h"
#include "store/AppShortcutsRefresher.h"
#include "store/ConfigManager.h"
#include "store/GroupIconInvalidation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace pellora {
namespace {

constexpr int groupCount = 1000;
constexpr int appsPerGroup = 20;

QList<AppGroup> manyGroups() {
    QList<AppGroup> groups;
    for (int g = 0; g < groupCount; ++g) {
        QList<AppItem> apps;
        for (int a = 0; a < appsPerGroup; ++a) {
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

const QByteArray& groupsFileBytes() {
    static const QByteArray bytes = AppGroup::encodeList(manyGroups());
    return bytes;
}

void writeGroupsFile() {
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Pellora");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/groups.json"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qFatal("cannot write the groups file");
    }
    file.write(groupsFileBytes());
}

void decodeGroupsFile(benchmark::State& state) {
    const QByteArray& bytes = groupsFileBytes();
    for (auto _ : state) {
        std::optional<QList<AppGroup>> groups = AppGroup::decodeList(bytes);
        benchmark::DoNotOptimize(groups);
        // Freeing the list is not part of reading it.
        state.PauseTiming();
        groups.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(decodeGroupsFile)->Unit(benchmark::kMillisecond);

void encodeGroups(benchmark::State& state) {
    const QList<AppGroup> groups = manyGroups();
    for (auto _ : state) {
        benchmark::DoNotOptimize(AppGroup::encodeList(groups));
    }
}
BENCHMARK(encodeGroups)->Unit(benchmark::kMillisecond);

// Start-up of the store from the file: read, decode, and the chain's rewrite of the file and
// the mirror (which holds these bytes already, as after every earlier run). The platform's
// services are made once, outside the measurement.
void loadStore(benchmark::State& state) {
    writeGroupsFile();
    ScopedServiceContext services;
    services.get<ConfigManager>();
    auto& locations = services.get<platform::FileLocations>();
    auto& defaults = services.get<platform::UserDefaultsCenter>().standard();
    auto& iconInvalidation = services.get<GroupIconInvalidation>();
    auto& refresher = services.get<AppShortcutsRefresher>();
    auto& reader = services.get<platform::ApplicationReader>();
    auto& dispatch = services.get<platform::Dispatch>();
    for (auto _ : state) {
        auto store = std::make_unique<ConfigManager>(locations, defaults, iconInvalidation,
                                                     refresher, reader, dispatch);
        benchmark::DoNotOptimize(store->groups().size());
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(loadStore)->Unit(benchmark::kMillisecond);

// What a save costs the main thread: it hands the list to the background writer.
void saveGroups(benchmark::State& state) {
    writeGroupsFile();
    ScopedServiceContext services;
    ConfigManager& store = services.get<ConfigManager>();
    for (auto _ : state) {
        store.saveGroups();
    }
    store.synchronize();
}
BENCHMARK(saveGroups)->Unit(benchmark::kMillisecond);

// Until a save is on disk: encode, atomic write of the file, permissions, mirror, defaults file.
void saveGroupsUntilOnDisk(benchmark::State& state) {
    writeGroupsFile();
    ScopedServiceContext services;
    ConfigManager& store = services.get<ConfigManager>();
    for (auto _ : state) {
        store.saveGroups();
        store.synchronize();
    }
}
BENCHMARK(saveGroupsUntilOnDisk)->Unit(benchmark::kMillisecond);

// One mutation with its whole chain (save, mirror, prune, icon cache, shortcut refresh), to
// the end of a group and back again. `onDisk` also waits for the file and the mirror to land.
void mutate(benchmark::State& state, bool onDisk) {
    writeGroupsFile();
    ScopedServiceContext services;
    ConfigManager& store = services.get<ConfigManager>();
    const AppGroup& group = store.groups()[groupCount / 2];
    const QUuid id = group.id;
    const QString moved = group.apps.first().bundleID;
    const QString last = group.apps.last().bundleID;
    const QString second = group.apps[1].bundleID;
    bool forward = true;
    for (auto _ : state) {
        store.reorderApp(moved, forward ? last : second, id);
        forward = !forward;
        // The later turn the mutation scheduled (its change notices, which start the defaults
        // write) is main-thread work too.
        QCoreApplication::processEvents();
        if (onDisk) {
            store.synchronize();
        }
    }
    store.synchronize();
}

void reorderOneApp(benchmark::State& state) {
    mutate(state, false);
}
BENCHMARK(reorderOneApp)->Unit(benchmark::kMillisecond);

void reorderOneAppUntilOnDisk(benchmark::State& state) {
    mutate(state, true);
}
BENCHMARK(reorderOneAppUntilOnDisk)->Unit(benchmark::kMillisecond);

// The two writes inside every save, by themselves: the atomic file write with its flush, and
// the defaults mirror of a changed list (the platform's defaults storage).
void groupsFileWrite(benchmark::State& state) {
    const QString path = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/write.json");
    for (auto _ : state) {
        platform::AtomicFile::write(path, groupsFileBytes());
    }
}
BENCHMARK(groupsFileWrite)->Unit(benchmark::kMillisecond);

// The mirror's set of a changed list; `onDisk` also waits for the defaults file.
void setMirror(benchmark::State& state, bool onDisk) {
    ScopedServiceContext services;
    platform::UserDefaults& defaults = services.get<platform::UserDefaultsCenter>().standard();
    const QByteArray first = groupsFileBytes();
    QByteArray second = first;
    second[second.size() / 2] = ' ';
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        defaults.set(QStringLiteral("pellora_groups"),
                     platform::PropertyList(flip ? first : second));
        if (onDisk) {
            defaults.synchronize();
        }
    }
    defaults.synchronize();
}

void mirrorWrite(benchmark::State& state) {
    setMirror(state, false);
}
BENCHMARK(mirrorWrite)->Unit(benchmark::kMillisecond);

void mirrorWriteUntilOnDisk(benchmark::State& state) {
    setMirror(state, true);
}
BENCHMARK(mirrorWriteUntilOnDisk)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pellora

int main(int argc, char** argv) {
    pellora::bench::BenchHome home;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
