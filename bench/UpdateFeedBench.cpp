// Reading an update feed of 100 releases and finding the newest one that runs here.
#include "platform/linux/UpdateFeed.h"

#include <benchmark/benchmark.h>

namespace {

using pellora::platform::UpdateFeed;

QByteArray hundredReleases() {
    QByteArray feed =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
        "xmlns:pl=\"https://ostrel.com/xmlns/pellora-updates\"><channel><title>Pellora</title>";
    // Counts down, so the highest version comes first in the feed and 1.1 last.
    for (int i = 100; i > 0; --i) {
        const QByteArray n = QByteArray::number(i);
        // The 400 letters of each description add 40,000 bytes to the whole feed. The minimum
        // system version follows the release number, from 5.1 up to 5.100.
        feed += "<item><title>Pellora 1." + n + "</title><link>https://example.com/pellora/1." + n +
                "</link><description>" + QByteArray(400, 'n') +
                "</description><pubDate>Mon, 01 Jan 2024 00:00:00 +0000</pubDate><pl:version>" + n +
                "</pl:version><pl:shortVersionString>1." + n +
                "</pl:shortVersionString><pl:releaseNotesLink>https://example.com/pellora/1." + n +
                "/notes</pl:releaseNotesLink><pl:minimumSystemVersion>5." + n +
                "</pl:minimumSystemVersion></item>";
    }
    return feed + "</channel></rss>";
}

void BM_ParseHundredItemFeed(benchmark::State& state) {
    // Built once outside the loop, so only parsing and choosing are timed.
    const QByteArray document = hundredReleases();
    for (auto _ : state) {
        const auto feed = UpdateFeed::parse(document);
        // The system version asked for, 6.1.0, is above the minimum of every item, so none is
        // ruled out by it. The dereference relies on the feed having parsed.
        benchmark::DoNotOptimize(feed->newest(QStringLiteral("6.1.0")));
    }
    state.SetBytesProcessed(state.iterations() * document.size());
}
BENCHMARK(BM_ParseHundredItemFeed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
