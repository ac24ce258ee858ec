// Reads of user defaults backed by the property-list storage, in a temporary folder.
#include "platform/AtomicFile.h"
#include "platform/UserDefaults.h"
#include "platform/linux/PropertyListDefaultsStorage.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using pellora::platform::AtomicFile;
using pellora::platform::PropertyList;
using pellora::platform::PropertyListDefaultsStorage;
using pellora::platform::UserDefaults;

const QString kDomain = QStringLiteral("com.pellora.shared");

// A domain holding the usual keys plus `extra` more, written as one file.
void fill(PropertyListDefaultsStorage& storage, int extra) {
    PropertyList::Dictionary values{
        {"panelTheme", "dark"}, {"popupColumns", 4}, {"popupMaxRows", 3}, {"glassyStyle", true}};
    for (int i = 0; i < extra; ++i) {
        values[QStringLiteral("extra.%1").arg(i)] = QStringLiteral("value number %1").arg(i);
    }
    storage.open(kDomain);
    AtomicFile::write(storage.filePath(kDomain), *PropertyList(values).toXml());
}

void BM_IntegerWarm(benchmark::State& state) {
    QTemporaryDir dir;
    PropertyListDefaultsStorage storage(dir.path());
    fill(storage, int(state.range(0)));
    UserDefaults defaults(kDomain, storage, [] {});
    for (auto _ : state) {
        benchmark::DoNotOptimize(defaults.integer("popupColumns"));
    }
}
BENCHMARK(BM_IntegerWarm)->Arg(0)->Arg(1000)->Arg(10000);

void BM_StringWarm(benchmark::State& state) {
    QTemporaryDir dir;
    PropertyListDefaultsStorage storage(dir.path());
    fill(storage, int(state.range(0)));
    UserDefaults defaults(kDomain, storage, [] {});
    for (auto _ : state) {
        benchmark::DoNotOptimize(defaults.string("panelTheme"));
    }
}
BENCHMARK(BM_StringWarm)->Arg(0)->Arg(1000)->Arg(10000);

// Another storage over the same folder stands for another process: it changes the file before
// each read, which then parses the file again.
void BM_IntegerAfterAnotherProcessWrote(benchmark::State& state) {
    QTemporaryDir dir;
    PropertyListDefaultsStorage storage(dir.path());
    PropertyListDefaultsStorage otherProcess(dir.path());
    fill(storage, int(state.range(0)));
    UserDefaults defaults(kDomain, storage, [] {});
    std::int64_t value = 0;
    for (auto _ : state) {
        state.PauseTiming();
        otherProcess.store(kDomain, "popupMaxRows", PropertyList(++value));
        state.ResumeTiming();
        benchmark::DoNotOptimize(defaults.integer("popupMaxRows"));
    }
}
BENCHMARK(BM_IntegerAfterAnotherProcessWrote)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

// For scale: one write, with its lock, fresh read, XML and atomic replace (fsync included).
void BM_Set(benchmark::State& state) {
    QTemporaryDir dir;
    PropertyListDefaultsStorage storage(dir.path());
    fill(storage, int(state.range(0)));
    UserDefaults defaults(kDomain, storage, [] {});
    std::int64_t value = 0;
    for (auto _ : state) {
        defaults.set("popupMaxRows", PropertyList(++value));
    }
}
BENCHMARK(BM_Set)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
