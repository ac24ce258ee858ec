// The panel grid's costly steps, offscreen: building and laying out a grid of 60 tiles whose
// icons are cached, repainting the whole grid, and a change of the running set, which repaints
// the marks without rebuilding anything. Everything lives in a temporary home.
#include "BenchHome.h"
#include "panel/AppGridView.h"
#include "panel/PLAppCell.h"
#include "platform/ServiceContext.h"
#include "platform/Workspace.h"
#include "shell/IconProvider.h"
#include "shell/RunningAppsMonitor.h"

#include <QApplication>
#include <QGridLayout>
#include <QImage>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using pellora::AppGridView;

constexpr int kTiles = 60;

QString identifier(int i) {
    return QStringLiteral("org.example.App%1").arg(i);
}

// One running instance; it is never asked to do anything here.
class Instance : public pellora::platform::RunningApplication {
public:
    Instance(QString id, pid_t pid) : id_(std::move(id)), pid_(pid) {}
    std::optional<QString> bundleIdentifier() const override { return id_; }
    pid_t processIdentifier() const override { return pid_; }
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
    pid_t pid_;
};

// Every tile's application is installed; each look at the running list finds the other half
// of them running, so each refresh changes every tile's mark.
class AlternatingWorkspace : public pellora::platform::Workspace {
public:
    std::optional<QUrl> urlForApplication(const QString& id) const override {
        return QUrl::fromLocalFile(QStringLiteral("/apps/") + id + QStringLiteral(".desktop"));
    }
    pellora::platform::ApplicationIcon iconForApplication(const QUrl&) const override { return {}; }
    bool openApplication(const QUrl&, bool, QString*) override { return false; }
    bool openURLs(const QList<QUrl>&, const QUrl&, bool) override { return false; }
    void activateFileViewerSelecting(const QList<QUrl>&) override {}
    bool openURL(const QUrl&) override { return false; }
    std::vector<pellora::platform::RunningApplicationPtr> runningApplications() override {
        std::vector<pellora::platform::RunningApplicationPtr> running;
        ++looks_;
        for (int i = looks_ % 2; i < kTiles; i += 2) {
            running.push_back(std::make_shared<Instance>(identifier(i), 1000 + i));
        }
        return running;
    }
    std::vector<pellora::platform::RunningApplicationPtr> knownRunningApplications() override {
        return runningApplications();
    }

private:
    int looks_ = 0;
};

pellora::AppGroup sixtyTiles() {
    QList<pellora::AppItem> apps;
    for (int i = 0; i < kTiles; ++i) {
        apps.append({QStringLiteral("Application %1").arg(i), identifier(i)});
    }
    return pellora::AppGroup::created(QStringLiteral("Everything"), QStringLiteral("\u2B50"), apps);
}

QWidget* host = nullptr;

// Answers of the installed checks, so none piles up for the next round.
void drain() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

std::unique_ptr<AppGridView> buildGrid() {
    auto grid = std::make_unique<AppGridView>(sixtyTiles(), true, false, host);
    grid->setGeometry(0, 0, 440, 600);
    grid->show();
    grid->gridLayout()->activate();
    return grid;
}

void BM_BuildAndLayOutGrid(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<AppGridView> grid = buildGrid();
        benchmark::DoNotOptimize(grid->cells().back()->geometry());
        state.PauseTiming();
        grid.reset();
        drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildAndLayOutGrid)->Unit(benchmark::kMillisecond);

void BM_RepaintWholeGrid(benchmark::State& state) {
    std::unique_ptr<AppGridView> grid = buildGrid();
    // Every tile on screen, so the whole grid paints, into an image as the backing store does.
    grid->setGeometry(0, 0, 440, 2000);
    drain();
    QImage target(grid->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        grid->render(&target);
    }
    int painted = 0;
    for (const pellora::PLAppCell* cell : grid->cells()) {
        painted += grid->rect().contains(cell->mapTo(grid.get(), cell->rect().bottomRight()));
    }
    state.counters["tiles_in_view"] = painted;
    grid.reset();
    drain();
}
BENCHMARK(BM_RepaintWholeGrid)->Unit(benchmark::kMillisecond);

void BM_RunningSetChange(benchmark::State& state) {
    std::unique_ptr<AppGridView> grid = buildGrid();
    grid->setGeometry(0, 0, 440, 2000);
    drain();
    int rebuilds = 0;
    QObject::connect(grid.get(), &AppGridView::rebuilt, [&] { ++rebuilds; });
    const std::vector<pellora::PLAppCell*> cells = grid->cells();
    for (auto _ : state) {
        pellora::RunningAppsMonitor::shared().refresh();
        QCoreApplication::processEvents();  // the marks' repaint
    }
    state.counters["rebuilds"] = rebuilds;
    state.counters["same_tiles"] = grid->cells() == cells ? 1 : 0;
    state.counters["running_now"] =
        static_cast<double>(pellora::RunningAppsMonitor::shared().runningBundleIDs().size());
    grid.reset();
    drain();
}
BENCHMARK(BM_RunningSetChange)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    pellora::bench::BenchHome dir;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    pellora::ServiceContext& services = pellora::ServiceContext::current();
    services.install<pellora::platform::Workspace>(std::make_unique<AlternatingWorkspace>());
    QImage icon(128, 128, QImage::Format_ARGB32_Premultiplied);
    icon.fill(QColor(0x3A, 0x7B, 0xD5));
    for (int i = 0; i < kTiles; ++i) {
        pellora::IconProvider::shared().setIcon(icon, identifier(i));
    }
    QWidget window;
    window.resize(440, 2000);
    window.show();
    drain();
    host = &window;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
