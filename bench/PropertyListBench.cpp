// Reading and writing a preferences property list of about 1 MB.
#include "platform/PropertyList.h"

#include <QTimeZone>

#include <benchmark/benchmark.h>
#include <plist/plist.h>

namespace {

using pellora::platform::PropertyList;

// Preferences as they grow in practice: many keys of every kind, groups of applications as
// arrays of dictionaries, and a few icons as data.
PropertyList preferences() {
    // Ends up with 10,021 top-level keys: five for each of the 2,000 indices, the "groups" array
    // and 20 icons. The keys made in loops carry their index, so no entry overwrites an earlier
    // one.
    PropertyList::Dictionary values;
    const QDateTime date(QDate(2024, 3, 1), QTime(9, 30), QTimeZone::utc());
    for (int i = 0; i < 2000; ++i) {
        const QString n = QString::number(i);
        values[QStringLiteral("setting.text.") + n] = QStringLiteral("Value %1 — ünïcødé 🚀").arg(i);
        values[QStringLiteral("setting.integer.") + n] = -1000LL * i;
        // Dividing by 7.0 keeps this in floating point: i = 1 gives 0.142857…, which has no short
        // exact decimal form.
        values[QStringLiteral("setting.real.") + n] = i / 7.0;
        values[QStringLiteral("setting.flag.") + n] = i % 2 == 0;
        values[QStringLiteral("setting.date.") + n] = date.addSecs(i);
    }
    PropertyList::Array groups;
    for (int g = 0; g < 200; ++g) {
        PropertyList::Array apps;
        for (int a = 0; a < 12; ++a) {
            apps.push_back(QStringLiteral("org.example.application%1.desktop").arg(a));
        }
        // The id ends in g padded with zeros to four digits, so g = 7 gives 0007 and the ids stay
        // distinct and equally long. popupColumns cycles through 0 to 4. apps is declared anew in
        // each pass, so moving from it affects no later group.
        groups.push_back(PropertyList::Dictionary{
            {"id", QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC9%1").arg(g, 4, 10, QChar('0'))},
            {"name", QStringLiteral("Group %1").arg(g)},
            {"emoji", QStringLiteral("📁")},
            {"iconColor", "#C7C7C7"},
            {"apps", std::move(apps)},
            {"popupColumns", g % 5}});
    }
    values["groups"] = std::move(groups);
    for (int i = 0; i < 20; ++i) {
        // 16 KiB of one repeated byte, whose value is the icon's index. XML property lists hold
        // data as base64, so the 327,680 raw bytes of the 20 icons take about 437,000 characters
        // there.
        values[QStringLiteral("icon.") + QString::number(i)] = QByteArray(16 * 1024, char(i));
    }
    return PropertyList(std::move(values));
}

// Built on the first call and shared afterwards, so BM_ParseXml and binary() work from the same
// document. The dereference relies on toXml() having produced a value.
const QByteArray& xml() {
    static const QByteArray bytes = *preferences().toXml();
    return bytes;
}

// Converts the shared XML through libplist instead of writing it with PropertyList, so both
// parsing benchmarks read the same content in two formats.
QByteArray binary() {
    plist_t node = nullptr;
    plist_from_xml(xml().constData(), uint32_t(xml().size()), &node);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    // This constructor copies the bytes, so it has to run before the buffer is freed.
    QByteArray result(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    plist_free(node);
    return result;
}

void BM_ParseXml(benchmark::State& state) {
    // Fetched before the loop, so building the document is not timed.
    const QByteArray& bytes = xml();
    for (auto _ : state) {
        benchmark::DoNotOptimize(PropertyList::parse(bytes));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_ParseXml)->Unit(benchmark::kMillisecond);

// A preferences file of the usual size: a handful of keys.
void BM_ParseSmallXml(benchmark::State& state) {
    const QByteArray bytes = *PropertyList(PropertyList::Dictionary{{"panelTheme", "dark"},
                                                                    {"glassyStyle", true},
                                                                    {"popupColumns", 4},
                                                                    {"popupMaxRows", 0},
                                                                    {"popupShowsTitles", true},
                                                                    {"popupAnchor", "dockCenter"},
                                                                    {"popupShowsMostUsed", false}})
                                  .toXml();
    for (auto _ : state) {
        benchmark::DoNotOptimize(PropertyList::parse(bytes));
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_ParseSmallXml)->Unit(benchmark::kMicrosecond);

void BM_ParseBinary(benchmark::State& state) {
    const QByteArray bytes = binary();
    for (auto _ : state) {
        benchmark::DoNotOptimize(PropertyList::parse(bytes));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_ParseBinary)->Unit(benchmark::kMillisecond);

void BM_WriteXml(benchmark::State& state) {
    const PropertyList value = preferences();
    // Taken from the output inside the loop, since the length is known only after a write. The
    // same value is written in each pass, so the last length serves for the throughput of all of
    // them.
    qsizetype size = 0;
    for (auto _ : state) {
        const auto bytes = value.toXml();
        size = bytes->size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_WriteXml)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
