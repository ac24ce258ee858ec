// The workspace's two costly steps: building the index of installed applications, and one
// refresh of the running-application list. Everything lives in a temporary home; the XDG
// folders are set before GIO first looks at them.
#include "BenchHome.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/QtDispatch.h"
#include "platform/linux/XcbWindowControl.h"
#include "platform/linux/XdgFileLocations.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <csignal>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using pellora::platform::DesktopEntryIndex;
using pellora::platform::LinuxWorkspace;

constexpr int kDesktopEntries = 500;
constexpr int kProcesses = 300;

pellora::bench::BenchHome* home = nullptr;
// The display the benchmark was started on; the others run without one.
QByteArray startDisplay;

// 500 desktop entries of the usual shape, a few in subfolders.
void installDesktopEntries() {
    const QString applications = home->path() + QStringLiteral("/data/applications");
    for (int i = 0; i < kDesktopEntries; ++i) {
        const QString folder = i % 10 == 0 ? QStringLiteral("/vendor") : QString();
        QDir().mkpath(applications + folder);
        QFile file(applications + folder + QStringLiteral("/org.example.App%1.desktop").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Application %1\n"
                                  "Name[de]=Anwendung %1\nComment=Does thing %1\n"
                                  "Exec=/bin/true --app %1 %U\nIcon=org.example.App%1\n"
                                  "Categories=Utility;\nMimeType=text/plain;\n"
                                  "StartupWMClass=app-%1\n")
                       .arg(i)
                       .toUtf8());
        file.close();
        // Installed a while ago, as entries usually are.
        const struct timespec times[2] = {{std::time(nullptr) - 3600, 0},
                                          {std::time(nullptr) - 3600, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(file.fileName()).constData(), times, 0);
    }
}

enum class IndexBuild { first, afterOneChange, withNothingChanged };

// The first build of a fresh index (what start-up waits for if it looks up at once), and a
// rebuild after one entry changed or after a change report that touched none.
void BM_BuildApplicationIndex(benchmark::State& state, IndexBuild build) {
    std::optional<DesktopEntryIndex> index(std::in_place);
    index->size();
    const QString changing =
        home->path() + QStringLiteral("/data/applications/org.example.App1.desktop");
    int round = 0;
    for (auto _ : state) {
        if (build == IndexBuild::first) {
            state.PauseTiming();
            index.reset();
            state.ResumeTiming();
            index.emplace();
        } else {
            if (build == IndexBuild::afterOneChange) {
                state.PauseTiming();
                QFile file(changing);
                file.open(QIODevice::WriteOnly | QIODevice::Truncate);
                file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Changed %1\n"
                                          "Exec=/bin/true %U\n")
                               .arg(++round)
                               .toUtf8());
                file.close();
                state.ResumeTiming();
            }
            index->rebuild();
        }
        benchmark::DoNotOptimize(index->size());
    }
    state.counters["entries"] = static_cast<double>(index->size());
}
BENCHMARK_CAPTURE(BM_BuildApplicationIndex, first, IndexBuild::first)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildApplicationIndex, after_one_change, IndexBuild::afterOneChange)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildApplicationIndex, with_nothing_changed, IndexBuild::withNothingChanged)
    ->Unit(benchmark::kMillisecond);

// Sleeping children, ended when the benchmark is done.
class Sleepers {
public:
    explicit Sleepers(int count) {
        char program[] = "/bin/sleep";
        char duration[] = "600";
        char* arguments[] = {program, duration, nullptr};
        for (int i = 0; i < count; ++i) {
            pid_t pid = 0;
            if (::posix_spawn(&pid, program, nullptr, nullptr, arguments, environ) == 0) {
                pids_.push_back(pid);
            }
        }
    }
    ~Sleepers() {
        for (pid_t pid : pids_) {
            ::kill(pid, SIGKILL);
        }
        for (pid_t pid : pids_) {
            ::waitpid(pid, nullptr, 0);
        }
    }
    std::size_t size() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

// One refresh as the notices make it, with what earlier looks learnt about each process.
void BM_RefreshRunningApplications(benchmark::State& state) {
    Sleepers sleepers(kProcesses);
    pellora::platform::XdgFileLocations locations;
    pellora::platform::XcbWindowControl windows;
    pellora::platform::QtDispatch dispatch;
    LinuxWorkspace workspace(locations, windows, dispatch);
    workspace.runningApplications();
    for (auto _ : state) {
        benchmark::DoNotOptimize(workspace.runningApplications());
    }
    state.counters["children"] = static_cast<double>(sleepers.size());
}
BENCHMARK(BM_RefreshRunningApplications)->Unit(benchmark::kMillisecond);

// The first look, when every process's environment and control groups are read.
void BM_FirstLookAtRunningApplications(benchmark::State& state) {
    Sleepers sleepers(kProcesses);
    pellora::platform::XdgFileLocations locations;
    pellora::platform::XcbWindowControl windows;
    pellora::platform::QtDispatch dispatch;
    for (auto _ : state) {
        LinuxWorkspace workspace(locations, windows, dispatch);
        benchmark::DoNotOptimize(workspace.runningApplications());
    }
    state.counters["children"] = static_cast<double>(sleepers.size());
}
BENCHMARK(BM_FirstLookAtRunningApplications)->Unit(benchmark::kMillisecond);

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void turnEventLoop(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// A watching workspace while nothing happens: 1,000 sleeping processes of the user, the window
// list of the display the benchmark runs on (run it under Xvfb with a window manager, so window
// queries count), 25 s of idle event loop. The counter is this process's CPU time over that
// time, as a percentage of one core.
void BM_IdleWatchingWorkspace(benchmark::State& state) {
    constexpr int idleMs = 25000;
    Sleepers sleepers(1000);
    qputenv("DISPLAY", startDisplay);
    pellora::platform::XdgFileLocations locations;
    pellora::platform::XcbWindowControl windows;
    pellora::platform::QtDispatch dispatch;
    LinuxWorkspace workspace(locations, windows, dispatch);
    qunsetenv("DISPLAY");
    QObject::connect(&workspace, &LinuxWorkspace::didLaunchApplication,
                     [](const pellora::platform::RunningApplicationPtr&) {});
    // The children settle and are read once more, as the first poll would.
    turnEventLoop(3000);
    workspace.refreshRunningApplications();
    const int scansBefore = workspace.scanCount();
    double percent = 0;
    for (auto _ : state) {
        const double before = cpuSeconds();
        turnEventLoop(idleMs);
        percent = (cpuSeconds() - before) / (idleMs / 1000.0) * 100.0;
    }
    state.counters["idle_cpu_percent"] = percent;
    state.counters["looks_at_proc"] = workspace.scanCount() - scansBefore;
    state.counters["children"] = static_cast<double>(sleepers.size());
    state.counters["windows_available"] = windows.available() ? 1 : 0;
}
BENCHMARK(BM_IdleWatchingWorkspace)->Iterations(1)->Unit(benchmark::kSecond);

// One look of the fallback poll once every process has been seen: 1,000 sleeping processes.
void BM_LookAtSettledProcesses(benchmark::State& state) {
    Sleepers sleepers(1000);
    pellora::platform::XdgFileLocations locations;
    pellora::platform::XcbWindowControl windows;
    pellora::platform::QtDispatch dispatch;
    LinuxWorkspace workspace(locations, windows, dispatch);
    QObject::connect(&workspace, &LinuxWorkspace::didLaunchApplication,
                     [](const pellora::platform::RunningApplicationPtr&) {});
    turnEventLoop(3000);
    workspace.refreshRunningApplications();
    for (auto _ : state) {
        workspace.refreshRunningApplications();
    }
    state.counters["children"] = static_cast<double>(sleepers.size());
}
BENCHMARK(BM_LookAtSettledProcesses)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    pellora::bench::BenchHome dir;
    home = &dir;
    startDisplay = dir.display();
    installDesktopEntries();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
