/*
 * Records application launches and uses in memory, saves them after a short delay and ranks
 * installed applications by count. Each increment goes into two tables, the full one that readers
 * see and one of unsaved changes, and the two must stay in step. A save hands both to
 * mergeIntoFile(), which normally adds just the unsaved part to the file under a lock; on success
 * the merged table replaces the full one and the unsaved part is cleared. After a failed save both
 * stay as they were, for a later save. synchronize() forces the saves at quit and on destruction.
 */
#include "shell/UsageTracker.h"

#include "platform/ApplicationReader.h"
#include "platform/AtomicFile.h"
#include "platform/DataFile.h"
#include "platform/FileLocations.h"
#include "platform/FileLock.h"
#include "platform/Log.h"
#include "platform/ServiceContext.h"
#include "platform/Workspace.h"
#include "store/JsonReader.h"
#include "store/JsonWriter.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace pellora {

namespace {

using Counts = UsageTracker::Counts;
using Cooccurrence = UsageTracker::Cooccurrence;

const platform::Log& usageLog() {
    static const platform::Log instance(QStringLiteral("com.ostrel.pellora"),
                                        QStringLiteral("usage"));
    return instance;
}

const QLatin1String excludedIdentifiers[] = {
    QLatin1String("com.apple.systemuiserver"), QLatin1String("com.apple.dock"),
    QLatin1String("com.apple.WindowManager"),  QLatin1String("com.apple.notificationcenterui"),
    QLatin1String("com.apple.Spotlight"),      QLatin1String("com.apple.finder"),
};
// The closing dot is part of each prefix: "com.apple.security.agent" matches, while
// "com.apple.security" by itself does not.
const QLatin1String excludedPrefixes[] = {
    QLatin1String("com.apple.WebKit."),
    QLatin1String("com.apple.security."),
    QLatin1String("com.apple.accessibility."),
};

// A count kept in a file may be anything a 64-bit integer holds; adding to it must not wrap.
std::int64_t sum(std::int64_t a, std::int64_t b) {
    std::int64_t result;
    if (__builtin_add_overflow(a, b, &result)) {
        // Two integers overflow only when they have the same sign, so the sign of `b` alone tells
        // which limit was passed. The largest value plus 1 stays the largest value.
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return result;
}

void add(Counts& into, const Counts& changes) {
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        // operator[] enters a missing identifier with 0, so new and known identifiers take the
        // same path: {A: 5} with changes {A: 2, B: 1} becomes {A: 7, B: 1}.
        std::int64_t& count = into[it.key()];
        count = sum(count, it.value());
    }
}

void add(Cooccurrence& into, const Cooccurrence& changes) {
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        add(into[it.key()], it.value());
    }
}

// One object of identifier to integer; any other value makes the whole table unreadable.
bool readCounts(JsonReader& reader, Counts& table) {
    if (!reader.beginObject()) {
        return false;
    }
    while (const std::optional<QByteArrayView> key = reader.nextKey()) {
        QString identifier = QString::fromUtf8(*key);
        const std::optional<JsonReader::Number> number = reader.readNumber();
        // A fraction such as 1.5 is refused, not rounded. `table` may already hold earlier entries
        // by then, so callers must drop it when the result is false.
        if (!number || !number->isInteger) {
            return false;
        }
        // insert() replaces: should an identifier come twice in one object, the later value stands
        // and the two are not added up.
        table.insert(std::move(identifier), number->integer);
    }
    // The loop ends when there is no further key, which malformed input can cause as well as the
    // closing brace; failed() tells the two apart.
    return !reader.failed();
}

bool decode(QByteArrayView bytes, Counts& table) {
    JsonReader reader(bytes);
    // Text after the closing brace makes the file unreadable too, even when the object before it
    // was complete.
    return readCounts(reader, table) && reader.atEnd();
}

bool decode(QByteArrayView bytes, Cooccurrence& table) {
    JsonReader reader(bytes);
    if (!reader.beginObject()) {
        return false;
    }
    while (const std::optional<QByteArrayView> key = reader.nextKey()) {
        QString identifier = QString::fromUtf8(*key);
        Counts inner;
        if (!readCounts(reader, inner)) {
            return false;
        }
        table.insert(std::move(identifier), std::move(inner));
    }
    return !reader.failed() && reader.atEnd();
}

void write(JsonWriter& writer, const Counts& table) {
    writer.beginObject();
    // QHash has no defined order, so equal tables may be written with their members in a different
    // order; nothing may depend on the text of two files being the same.
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        writer.key(it.key());
        writer.value(it.value());
    }
    writer.endObject();
}

QByteArray encode(const Counts& table) {
    JsonWriter writer(table.size() * 40 + 2);
    write(writer, table);
    return writer.take();
}

QByteArray encode(const Cooccurrence& table) {
    qsizetype expected = 2;
    for (const Counts& inner : table) {
        expected += 40 + inner.size() * 40;
    }
    JsonWriter writer(expected);
    writer.beginObject();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        writer.key(it.key());
        write(writer, it.value());
    }
    writer.endObject();
    return writer.take();
}

// The table of the file at `path` as it is now with `changes` added, written back; nothing when
// it could not be written. Runs under the usage lock, so no other process of ours saves between
// the read and the write. A file that cannot be read is moved aside and `own`, the table this
// process holds, takes its place.
template <class Table>
std::optional<Table> mergeIntoFile(const QString& lockPath, const QString& path,
                                   const Table& changes, const Table& own) {
    // Held in a local object for the whole function, so the read, the merge and the write below
    // form one step for every process that takes the same lock.
    platform::FileLock lock(lockPath);
    if (!lock.isOpen() || !lock.lockExclusively()) {
        usageLog().warning(QStringLiteral("Cannot lock %1 to save %2: %3")
                               .arg(lockPath, path, QString::fromLocal8Bit(std::strerror(errno))));
        return std::nullopt;
    }
    std::optional<Table> merged;
    // What was unreadable may have been replaced by a readable file meanwhile; that one is
    // read, never set aside.
    for (int attempt = 0; attempt < 3 && !merged; ++attempt) {
        const platform::DataFile::Contents contents = platform::DataFile::read(path);
        if (contents.status == platform::DataFile::Status::Missing) {
            // A missing file counts as an empty one, so the unsaved changes alone become its
            // content. With 7 in memory, 2 of them unsaved, the new file says 2, and the caller
            // then adopts that 2.
            merged = changes;
            break;
        }
        // Says nothing of what the file holds: it is neither set aside nor written over, and
        // the changes wait for the next save.
        if (contents.status == platform::DataFile::Status::Unavailable) {
            usageLog().warning(
                QStringLiteral("%1 cannot be read just now; the save waits").arg(path));
            return std::nullopt;
        }
        if (contents.status == platform::DataFile::Status::Read) {
            // A fresh table for each attempt keeps entries from a half-decoded file out of the
            // result. When decoding fails, control goes on to moveAside() below.
            Table table;
            if (decode(contents.bytes, table)) {
                add(table, changes);
                merged = std::move(table);
                break;
            }
        }
        QString aside;
        QString error;
        switch (platform::DataFile::moveAside(path, contents.identity(), &aside, &error)) {
            case platform::DataFile::SetAside::Moved:
                usageLog().warning(
                    QStringLiteral("%1 could not be read; it was kept as %2").arg(path, aside));
                // `own` already contains the unsaved changes, since every increment goes into both
                // tables. Adding `changes` here would count them twice: 7 in memory with 2 unsaved
                // would be written as 9.
                merged = own;
                break;
            case platform::DataFile::SetAside::Gone:
                merged = own;
                break;
            // Another file now stands at the path, so the loop reads again. After three such
            // rounds `merged` is still empty and the save fails without writing.
            case platform::DataFile::SetAside::Changed:
                break;
            case platform::DataFile::SetAside::Failed:
                usageLog().warning(
                    QStringLiteral("%1 cannot be read and cannot be moved aside, so it is not "
                                   "replaced: %2")
                        .arg(path, error));
                return std::nullopt;
        }
    }
    if (!merged) {
        return std::nullopt;
    }
    QString error;
    // Mode 0600 lets only the file's owner read and write it. On failure the merged table is
    // dropped, and the caller keeps its unsaved changes because it got nothing back.
    if (!platform::AtomicFile::write(path, encode(*merged), 0600, &error)) {
        usageLog().warning(QStringLiteral("Cannot save %1: %2").arg(path, error));
        return std::nullopt;
    }
    return merged;
}

template <class Table>
void loadInto(const QString& path, Table& table) {
    const platform::DataFile::Contents contents = platform::DataFile::read(path);
    if (contents.status == platform::DataFile::Status::Missing) {
        return;
    }
    // Decoded into a separate table, so a file that breaks off halfway leaves the caller's table
    // untouched. Loading changes nothing on disk and takes no lock.
    Table read;
    if (contents.status == platform::DataFile::Status::Read && decode(contents.bytes, read)) {
        table = std::move(read);
        return;
    }
    usageLog().warning(
        QStringLiteral("%1 cannot be read; it counts as empty and is set aside at the next save")
            .arg(path));
}

// The file name without its extension: "Foo.app" is "Foo", "org.example.Tool.desktop" is
// "org.example.Tool".
QString baseName(const QUrl& url) {
    QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    // A bundle is a folder, and its URL may end in a slash; without this the name after the last
    // slash would be empty. "/Applications/Foo.app/" gives "Foo.app" here and "Foo" below.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at the very start or end does not begin an extension: ".tool" and "Tool." keep their
    // full names.
    if (dot > 0 && dot < name.size() - 1) {
        name.truncate(dot);
    }
    return name;
}

void increment(Counts& table, const QString& bundleID) {
    std::int64_t& count = table[bundleID];
    count = sum(count, 1);
}

}  // namespace

UsageTracker::UsageTracker(platform::Workspace& workspace, platform::Dispatch& dispatch,
                           const platform::FileLocations& locations,
                           const platform::ApplicationReader& applicationReader, QObject* parent)
    : QObject(parent),
      workspace_(workspace),
      dispatch_(dispatch),
      locations_(locations),
      applicationReader_(applicationReader),
      folder_(locations.applicationSupportDirectory() + QStringLiteral("/Pellora")) {
    // Made with the folders above it before the files are first looked for; a failure shows
    // at the first save.
    QDir().mkpath(folder_);
    // Loaded before the launch signal is connected, because loading replaces a table outright and
    // would wipe out increments made earlier.
    load();
    connect(&workspace_, &platform::Workspace::didLaunchApplication, this,
            &UsageTracker::handleAppLaunch);
    // The last seconds of changes would be lost otherwise; the termination signals end in
    // quit() too.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { synchronize(); });
    }
}

UsageTracker::~UsageTracker() {
    synchronize();
    if (sessionTimer_) {
        // synchronize() has already called off both scheduled saves, so the session timer is the
        // one left whose callback uses this object.
        sessionTimer_->cancel();
    }
}

UsageTracker& UsageTracker::shared() {
    return ServiceContext::current().get<UsageTracker>();
}

std::unique_ptr<UsageTracker> UsageTracker::create(ServiceContext& context) {
    return std::make_unique<UsageTracker>(
        context.get<platform::Workspace>(), context.get<platform::Dispatch>(),
        context.get<platform::FileLocations>(), context.get<platform::ApplicationReader>());
}

QString UsageTracker::statsFilePath() const {
    return folder_ + QStringLiteral("/usage-stats.json");
}

QString UsageTracker::cooccurrenceFilePath() const {
    return folder_ + QStringLiteral("/usage-cooccurrence.json");
}

QString UsageTracker::lockFilePath() const {
    return folder_ + QStringLiteral("/usage.lock");
}

void UsageTracker::load() {
    loadInto(statsFilePath(), counts_);
    loadInto(cooccurrenceFilePath(), cooccurrence_);
}

// Compares case-sensitively, first with whole identifiers, then with prefixes. Launches are
// filtered here before counting, but recordUse() does not ask, so topApps() has to filter again.
bool UsageTracker::isExcluded(const QString& bundleID) {
    for (const QLatin1String& identifier : excludedIdentifiers) {
        if (bundleID == identifier) {
            return true;
        }
    }
    for (const QLatin1String& prefix : excludedPrefixes) {
        if (bundleID.startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

void UsageTracker::handleAppLaunch(const platform::RunningApplicationPtr& application) {
    if (!application) {
        return;
    }
    const std::optional<QString> id = application->bundleIdentifier();
    if (!id || isExcluded(*id)) {
        return;
    }
    increment(counts_, *id);
    increment(unsavedCounts_, *id);
    scheduleSave(saveWork_, countsSaveDelay, &UsageTracker::saveCounts);
    // Pairs are counted in both directions, so either application can be looked up first. With A
    // and B in the session, launching C adds 1 to C-A, A-C, C-B and B-C. A second launch of A
    // skips itself but counts its pairs with B and C once more. as_const keeps the loop from
    // detaching the set.
    for (const QString& other : std::as_const(sessionApps_)) {
        if (other == *id) {
            continue;
        }
        increment(cooccurrence_[*id], other);
        increment(unsavedCooccurrence_[*id], other);
        increment(cooccurrence_[other], *id);
        increment(unsavedCooccurrence_[other], *id);
    }
    sessionApps_.insert(*id);
    restartSessionTimer();
    scheduleSave(cooccurrenceSaveWork_, cooccurrenceSaveDelay, &UsageTracker::saveCooccurrence);
    Q_EMIT countsChanged();
}

// Counts the use and nothing else: the application does not join the session, no pairs are made
// and the session timer keeps running as it was.
void UsageTracker::recordUse(const QString& bundleID) {
    increment(counts_, bundleID);
    increment(unsavedCounts_, bundleID);
    scheduleSave(saveWork_, countsSaveDelay, &UsageTracker::saveCounts);
    Q_EMIT countsChanged();
}

void UsageTracker::restartSessionTimer() {
    if (sessionTimer_) {
        sessionTimer_->cancel();
    }
    // The window runs from the latest launch, not the first. Launches at minutes 0, 25 and 50
    // share one session, which ends at minute 80.
    sessionTimer_ = dispatch_.mainAfter(
        sessionWindow, [this] { endSession(); }, this);
}

void UsageTracker::endSession() {
    // The timer has just fired, so its handle is dropped without cancelling. The tables keep their
    // pairs; only the set that new launches are paired with is emptied.
    sessionTimer_.reset();
    sessionApps_.clear();
}

void UsageTracker::scheduleSave(platform::ScheduledWorkHandle& slot, double delay, Save save) {
    // Each new change restarts the delay, so a burst of launches ends in one save, `delay` after
    // the last of them.
    if (slot) {
        slot->cancel();
    }
    // The callback keeps a reference to `slot`, so `slot` must be a member of this object, not a
    // local handle.
    slot = dispatch_.mainAfter(
        delay,
        [this, &slot, save] {
            // Emptied before the save runs: saveCounts() may emit countsChanged, and a receiver
            // that records another use stores a new handle here, which a later reset would throw
            // away.
            slot.reset();
            (this->*save)();
        },
        this);
}

bool UsageTracker::takePending(platform::ScheduledWorkHandle& slot) {
    if (!slot) {
        return false;
    }
    slot->cancel();
    slot.reset();
    return true;
}

bool UsageTracker::synchronize() {
    // Changes that a failed save kept are tried again even when no save is scheduled.
    bool saved = true;
    // takePending() has to stand first. Were the order reversed, unsaved changes would
    // short-circuit it, and the scheduled save would stay in place and run again later.
    if (takePending(saveWork_) || !unsavedCounts_.isEmpty()) {
        saved = saveCounts();
    }
    if (takePending(cooccurrenceSaveWork_) || !unsavedCooccurrence_.isEmpty()) {
        // saveCooccurrence() stands before `saved` so that it runs even when the counts could not
        // be written; one failure must not hold back the other file.
        saved = saveCooccurrence() && saved;
    }
    return saved;
}

bool UsageTracker::saveCounts() {
    std::optional<Counts> merged =
        mergeIntoFile(lockFilePath(), statsFilePath(), unsavedCounts_, counts_);
    if (!merged) {
        return false;
    }
    // Cleared before the signal, since a receiver may record a use at once and clearing afterwards
    // would lose it.
    unsavedCounts_.clear();
    // The tables differ when another process has saved in between. If 5 was loaded, 2 added here
    // and 3 added to the file elsewhere, memory says 7 and the merge says 10, so listeners are
    // told. Equal tables cause no signal.
    if (*merged != counts_) {
        counts_ = std::move(*merged);
        Q_EMIT countsChanged();
    }
    return true;
}

bool UsageTracker::saveCooccurrence() {
    std::optional<Cooccurrence> merged =
        mergeIntoFile(lockFilePath(), cooccurrenceFilePath(), unsavedCooccurrence_, cooccurrence_);
    if (!merged) {
        return false;
    }
    unsavedCooccurrence_.clear();
    cooccurrence_ = std::move(*merged);
    return true;
}

QList<AppItem> UsageTracker::topApps(int limit) const {
    QList<AppItem> items;
    if (limit <= 0) {
        return items;
    }
    std::vector<std::pair<QString, std::int64_t>> entries;
    entries.reserve(static_cast<std::size_t>(counts_.size()));
    for (auto it = counts_.cbegin(); it != counts_.cend(); ++it) {
        if (!isExcluded(it.key())) {
            entries.emplace_back(it.key(), it.value());
        }
    }
    // The identifier settles ties because the hash yields its entries in no fixed order; without
    // it, equal counts could change places between calls.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    // The limit counts items found, not entries looked at. With a limit of 2 and a ranking of A,
    // B, C where B is not installed, the result is A and C. Looking up stops once the list is
    // full.
    for (const auto& [bundleID, count] : entries) {
        if (items.size() >= limit) {
            break;
        }
        if (std::optional<AppItem> item = appItem(bundleID)) {
            items.append(std::move(*item));
        }
    }
    return items;
}

std::optional<AppItem> UsageTracker::appItem(const QString& bundleID) const {
    const std::optional<QUrl> url = workspace_.urlForApplication(bundleID);
    if (!url) {
        return std::nullopt;
    }
    std::optional<QString> name;
    if (const std::optional<platform::ApplicationInfo> info =
            applicationReader_.readApplication(*url);
        info && info->name) {
        name = info->name->toString();
    }
    // The file name stands in when the application cannot be read or gives no name, so an
    // installed application is never left out for lack of one.
    return AppItem{name ? *name : baseName(*url), bundleID};
}

}  // namespace pellora
