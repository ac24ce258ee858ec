// The usage tracker's costly steps: one merged save of each file at 1,000 applications (each
// with 50 partners in the co-occurrence table), and the Most Used page's question over 1,000
// counted desktop entries. Everything lives in a temporary home; the XDG folders are set before
// GIO first looks at them.
#include "BenchHome.h"
#include "platform/RunningApplication.h"
#include "platform/linux/GioApplicationReader.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/QtDispatch.h"
#include "platform/linux/XcbWindowControl.h"
#include "platform/linux/XdgFileLocations.h"
#include "shell/UsageTracker.h"
#include "store/JsonWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

#include <unistd.h>

namespace {

using pellora::UsageTracker;

constexpr int kApplications = 1000;
constexpr int kPartners = 50;

pellora::bench::BenchHome* home = nullptr;

QString identifier(int i) {
    return QStringLiteral("org.example.App%1").arg(i);
}

QString usageFolder() {
    return home->path() + QStringLiteral("/data/Pellora");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

// 1,000 desktop entries of the usual shape.
void installDesktopEntries() {
    const QString applications = home->path() + QStringLiteral("/data/applications");
    for (int i = 0; i < kApplications; ++i) {
        writeFile(applications + QLatin1Char('/') + identifier(i) + QStringLiteral(".desktop"),
                  QStringLiteral("[Desktop Entry]\nType=Application\nName=Application %1\n"
                                 "Name[de]=Anwendung %1\nComment=Does thing %1\n"
                                 "Exec=/bin/true --app %1 %U\nIcon=org.example.App%1\n"
                                 "Categories=Utility;\n")
                      .arg(i)
                      .toUtf8());
    }
}

// Both files as a long use leaves them: every application counted, with 50 partners each.
void writeUsageFiles() {
    pellora::JsonWriter counts;
    counts.beginObject();
    for (int i = 0; i < kApplications; ++i) {
        counts.key(identifier(i));
        // A few equal counts, as real use has.
        counts.value(std::int64_t(10 * kApplications - (i / 3) * 7));
    }
    counts.endObject();
    writeFile(usageFolder() + QStringLiteral("/usage-stats.json"), counts.bytes());

    pellora::JsonWriter pairs;
    pairs.beginObject();
    for (int i = 0; i < kApplications; ++i) {
        pairs.key(identifier(i));
        pairs.beginObject();
        for (int p = 1; p <= kPartners; ++p) {
            pairs.key(identifier((i + p * 17) % kApplications));
            pairs.value(std::int64_t(1 + (i * p) % 40));
        }
        pairs.endObject();
    }
    pairs.endObject();
    writeFile(usageFolder() + QStringLiteral("/usage-cooccurrence.json"), pairs.bytes());
}

class Announced : public pellora::platform::RunningApplication {
public:
    explicit Announced(QString id) : id_(std::move(id)) {}
    std::optional<QString> bundleIdentifier() const override { return id_; }
    pid_t processIdentifier() const override { return ::getpid(); }
    bool isHidden() const override { return false; }
    bool isActive() const override { return false; }
    bool hide() override { return false; }
    bool unhide() override { return false; }
    bool activate(Activation) override { return false; }
    bool terminate() override { return false; }
    bool forceTerminate() override { return false; }
    void reopen() override {}

private:
    QString id_;
};

// The real platform under the tracker, as the program has it.
struct Platform {
    pellora::platform::XdgFileLocations locations;
    pellora::platform::XcbWindowControl windows;
    pellora::platform::QtDispatch dispatch;
    pellora::platform::LinuxWorkspace workspace{locations, windows, dispatch};
    pellora::platform::GioApplicationReader reader{locations};

    std::unique_ptr<UsageTracker> tracker() {
        return std::make_unique<UsageTracker>(workspace, dispatch, locations, reader);
    }
};

// One use, then its save: lock, read and merge 1,000 counts, write them back.
void BM_SaveCounts(benchmark::State& state) {
    writeUsageFiles();
    Platform platform;
    auto tracker = platform.tracker();
    const QString id = identifier(5);
    for (auto _ : state) {
        tracker->recordUse(id);
        benchmark::DoNotOptimize(tracker->synchronize());
    }
    state.counters["applications"] = static_cast<double>(tracker->counts().size());
}
BENCHMARK(BM_SaveCounts)->Unit(benchmark::kMillisecond);

// One launch in a session of two, then both its saves: the counts as above, and 1,000 × 50
// pairs read, merged and written. The co-occurrence save alone is this less BM_SaveCounts.
void BM_SaveAfterALaunch(benchmark::State& state) {
    writeUsageFiles();
    Platform platform;
    auto tracker = platform.tracker();
    const auto first = std::make_shared<Announced>(identifier(1));
    const auto second = std::make_shared<Announced>(identifier(2));
    tracker->handleAppLaunch(first);
    tracker->synchronize();
    for (auto _ : state) {
        tracker->handleAppLaunch(second);
        benchmark::DoNotOptimize(tracker->synchronize());
    }
    qsizetype pairs = 0;
    for (const UsageTracker::Counts& partners : tracker->cooccurrence()) {
        pairs += partners.size();
    }
    state.counters["pairs"] = static_cast<double>(pairs);
}
BENCHMARK(BM_SaveAfterALaunch)->Unit(benchmark::kMillisecond);

// The Most Used page's question: 1,000 counted applications, all installed desktop entries.
void BM_TopApps(benchmark::State& state) {
    writeUsageFiles();
    Platform platform;
    auto tracker = platform.tracker();
    // The index of installed applications is built at the first lookup, once per process.
    benchmark::DoNotOptimize(tracker->topApps(10));
    qsizetype found = 0;
    for (auto _ : state) {
        const QList<pellora::AppItem> items = tracker->topApps(10);
        found = items.size();
        benchmark::DoNotOptimize(items);
    }
    state.counters["items"] = static_cast<double>(found);
}
BENCHMARK(BM_TopApps)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    pellora::bench::BenchHome dir;
    home = &dir;
    installDesktopEntries();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
