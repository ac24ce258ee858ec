/*
 * Builds, signs, installs, launches and maintains a copy of the running program's bundle for a
 * group. detach() drives buildAgent(), which takes the bundle's lock and has syncBundle() copy,
 * customize, sign and place the bundle in that order, then stops the old copy and registers the
 * new one. A launch follows through posted steps, and the store's isStandalone flag records the
 * outcome. Stamps decide which bundles are rebuilt, while icon refreshes rerun the same pipeline
 * on the installed bundle. Background maintenance runs on a pool thread, which the destructor
 * waits for through BackgroundWork.
 */
#include "standalone/StandaloneGroupManager.h"

#include "platform/ApplicationRegistry.h"
#include "platform/AtomicFile.h"
#include "platform/Bundle.h"
#include "platform/DataFile.h"
#include "platform/Dispatch.h"
#include "platform/FileLocations.h"
#include "platform/FileLock.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/ServiceContext.h"
#include "platform/Workspace.h"
#include "shell/AdaptedTexts.h"
#include "shell/DockDesktopActions.h"
#include "standalone/AgentGroupConfig.h"
#include "standalone/IcnsWriter.h"
#include "standalone/StandaloneFailureAlert.h"
#include "store/ConfigManager.h"
#include "store/UuidText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringDecoder>
#include <QSysInfo>
#include <QUrl>
#include <QUuid>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

namespace pellora {

namespace fs = std::filesystem;
using platform::PropertyList;

namespace {

const platform::Log& log() {
    static const platform::Log log(QStringLiteral("com.ostrel.pellora.standalone"),
                                   QStringLiteral("standalone"));
    return log;
}

const char* const simulateSignFailure = "PL_SIMULATE_SIGN_FAILURE";
const QString codesignAllocate = QStringLiteral("/usr/bin/codesign_allocate");
// The name and ".app" within one file name of NAME_MAX bytes.
constexpr qsizetype maximumFileNameBytes = 255 - 4;

bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Uses lstat, so a link counts as present even when its destination is gone. Callers rely on this
// to notice anything that occupies a bundle's place.
bool pathExists(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// Goes through Qt's file name encoding, so that std::filesystem addresses the same bytes on disk
// as the QFile and lstat calls do.
fs::path fsPath(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

QString errorText(const std::error_code& error) {
    return QString::fromLocal8Bit(error.message());
}

// Tab, hyphen and underscore are named outright because their Unicode categories, control
// character and punctuation, are refused by the switch. Dots, slashes and colons fall to the
// default, so a group name can add neither a path separator nor an extension.
bool keepsInFileName(char32_t scalar) {
    if (scalar == U'\t' || scalar == U'-' || scalar == U'_') {
        return true;
    }
    switch (QChar::category(scalar)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
        case QChar::Separator_Space:
            return true;
        default:
            return false;
    }
}

bool isBlank(char32_t scalar) {
    return scalar == U'\t' || QChar::category(scalar) == QChar::Separator_Space;
}

// The scalars of a text; an unpaired surrogate is one scalar of its own value.
std::u32string scalars(const QString& text) {
    std::u32string out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        // A high surrogate is joined only with a low one directly after it: 0xD83D followed by
        // 0xDE00 becomes the single scalar 0x1F600, and the index skips the second unit.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            out.push_back(QChar::surrogateToUcs4(unit, text.at(i + 1).unicode()));
            ++i;
        } else {
            out.push_back(unit);
        }
    }
    return out;
}

// Bytes the scalar takes in UTF-8, which is what the file name limit counts: 1 for "a", 2 for
// U+00E9, 3 for U+20AC and 4 for U+1F600.
qsizetype utf8Length(char32_t scalar) {
    return scalar < 0x80 ? 1 : scalar < 0x800 ? 2 : scalar < 0x10000 ? 3 : 4;
}

// Holds the lock file of a bundle for its lifetime.
std::unique_ptr<platform::FileLock> lockBundle(const QString& lockPath,
                                               StandaloneFailure& failure) {
    // The folder has to exist before the lock file can be made in it. On either failure the caller
    // gets a null pointer and a filled failure, so it may read the failure whenever the lock is
    // missing.
    if (!QDir().mkpath(QFileInfo(lockPath).absolutePath())) {
        failure = StandaloneError::passedOn(
            QStringLiteral("%1 could not be created").arg(QFileInfo(lockPath).absolutePath()));
        return nullptr;
    }
    auto lock = std::make_unique<platform::FileLock>(lockPath);
    if (!lock->lockExclusively()) {
        failure = StandaloneError::passedOn(
            QStringLiteral("%1 could not be locked: %2")
                .arg(lockPath, QString::fromLocal8Bit(std::strerror(errno))));
        return nullptr;
    }
    return lock;
}

}  // namespace

// Work handed to the pool: the manager waits for it when it goes, and work that has not started
// by then never does.
struct StandaloneGroupManager::BackgroundWork {
    // Guards both accepting and active; the destructor and the pool job change them only while
    // holding it.
    std::mutex mutex;
    std::condition_variable idle;
    bool accepting = true;
    int active = 0;
};

const char* StandaloneGroupManager::synchronizingTool = "/usr/bin/rsync";

StandaloneGroupManager::StandaloneGroupManager(const platform::FileLocations& locations,
                                               platform::Workspace& workspace,
                                               platform::Dispatch& dispatch,
                                               platform::ApplicationRegistry& registry,
                                               StandaloneFailureAlert& alert, ConfigManager& store,
                                               GroupTileImageSource tiles, QObject* parent)
    : QObject(parent),
      locations_(locations),
      workspace_(workspace),
      dispatch_(dispatch),
      registry_(registry),
      alert_(alert),
      store_(store),
      tiles_(std::move(tiles)),
      background_(std::make_shared<BackgroundWork>()) {}

// Closes the gate first, then waits until no job is active. A running job uses members through its
// captured pointer, so it has to finish before they are destroyed; a job that starts later finds
// accepting false and returns.
StandaloneGroupManager::~StandaloneGroupManager() {
    std::unique_lock lock(background_->mutex);
    background_->accepting = false;
    background_->idle.wait(lock, [this] { return background_->active == 0; });
}

StandaloneGroupManager& StandaloneGroupManager::shared() {
    return ServiceContext::current().get<StandaloneGroupManager>();
}

std::unique_ptr<StandaloneGroupManager> StandaloneGroupManager::create(ServiceContext& context) {
    return std::make_unique<StandaloneGroupManager>(
        context.get<platform::FileLocations>(), context.get<platform::Workspace>(),
        context.get<platform::Dispatch>(), context.get<platform::ApplicationRegistry>(),
        context.get<StandaloneFailureAlert>(), context.get<ConfigManager>(), groupTileImages());
}

// --- Names ---

QString StandaloneGroupManager::agentBundleIdentifier(const AppGroup& group) {
    return QLatin1String(platform::agentBundleIdentifierPrefix) + uuidString(group.id);
}

// Makes a file name without extension from a group's name: refused scalars become underscores,
// blanks at both ends go, and the result is cut to the byte limit. "A/B: C " gives "A_B_ C". A
// name of blanks alone gives the fallback, which is not filtered, so callers must pass one that is
// already fit for a file name.
QString StandaloneGroupManager::agentFileName(const QString& name, const QString& fallback) {
    std::u32string kept;
    for (const char32_t scalar : scalars(name)) {
        kept.push_back(keepsInFileName(scalar) ? scalar : U'_');
    }
    // Trims the end first, then finds the first scalar that is not blank and erases everything
    // before it in one step.
    auto trim = [](std::u32string& text) {
        while (!text.empty() && isBlank(text.back())) {
            text.pop_back();
        }
        std::size_t start = 0;
        while (start < text.size() && isBlank(text[start])) {
            ++start;
        }
        text.erase(0, start);
    };
    trim(kept);
    if (kept.empty()) {
        kept = scalars(fallback);
    }
    qsizetype bytes = 0;
    std::size_t fits = 0;
    // Counts whole scalars, so the cut never splits one in the middle of its UTF-8 bytes. With a
    // limit of 251 bytes, a name of 126 two-byte letters would need 252 and keeps 125 of them, 250
    // bytes.
    while (fits < kept.size() && bytes + utf8Length(kept[fits]) <= maximumFileNameBytes) {
        bytes += utf8Length(kept[fits]);
        ++fits;
    }
    if (fits < kept.size()) {
        kept.resize(fits);
        // The cut may fall just after a blank, which would then stand before ".app". Something
        // always remains, since the first scalar was not blank after the earlier trim.
        trim(kept);
    }
    return QString::fromUcs4(kept.data(), static_cast<qsizetype>(kept.size()));
}

QString StandaloneGroupManager::agentsDirectory() const {
    return locations_.applicationsDirectory() + QStringLiteral("/Pellora Groups");
}

QString StandaloneGroupManager::agentBundlePath(const AppGroup& group) const {
    return agentsDirectory() + QLatin1Char('/') + agentFileName(group.name, uuidString(group.id)) +
           QStringLiteral(".app");
}

bool StandaloneGroupManager::ownsBundle(const AppGroup& group, const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return false;
    }
    const std::optional<PropertyList> info =
        PropertyList::readFile(path + QStringLiteral("/Contents/Info.plist"));
    const PropertyList* identifier =
        info ? info->value(QStringLiteral("CFBundleIdentifier")) : nullptr;
    return identifier && identifier->toString() == agentBundleIdentifier(group);
}

// Hashes the full bundle path into 64 hex digits, which gives a lock name of fixed length without
// separators. Groups that share a bundle path also share its lock, as they must, since they
// compete for the same folder.
QString StandaloneGroupManager::lockPath(const QString& bundlePath) const {
    const QByteArray digest =
        QCryptographicHash::hash(QFile::encodeName(bundlePath), QCryptographicHash::Sha256);
    return locations_.applicationSupportDirectory() + QStringLiteral("/Pellora/locks/") +
           QString::fromLatin1(digest.toHex()) + QStringLiteral(".lock");
}

// Gives the modification time of the executable as text, or "unknown" for an empty path or a file
// that stat cannot reach. Equal stamps are taken to mean the same binary.
QString StandaloneGroupManager::stampForExecutable(const QString& path) {
    struct stat status {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return QStringLiteral("unknown");
    }
    // Whole seconds, the fraction dropped (towards 1970 on either side).
    std::int64_t seconds = status.st_mtim.tv_sec;
    // Before 1970 tv_sec is rounded down and the nanoseconds count upwards from it: 1.5 seconds
    // before the epoch is stored as -2 and 500000000, and the increment makes it -1.
    if (seconds < 0 && status.st_mtim.tv_nsec > 0) {
        ++seconds;
    }
    return QString::number(seconds);
}

QString StandaloneGroupManager::executableStamp() {
    // Taken once, at the first call, and kept for the life of the process. Replacing the
    // executable afterwards does not change the stamp, so stamps written and compared in one run
    // agree.
    static const QString stamp = [] {
        const std::optional<QUrl> executable = platform::Bundle::main().executableURL();
        return stampForExecutable(executable ? executable->toLocalFile() : QString());
    }();
    return stamp;
}

// Replaces every code unit that XML 1.0 does not allow by U+FFFD and leaves the rest alone. Proper
// surrogate pairs pass through together; a lone surrogate lies outside the allowed ranges and is
// replaced, as is a control character such as 0x01. Tab, line feed and carriage return stay.
QString StandaloneGroupManager::xmlSafeText(const QString& text) {
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            safe += text.at(i);
            safe += text.at(++i);
            continue;
        }
        const bool allowed = unit == 0x9 || unit == 0xA || unit == 0xD ||
                             (unit >= 0x20 && unit <= 0xD7FF) || (unit >= 0xE000 && unit <= 0xFFFD);
        safe += allowed ? QChar(unit) : QChar(0xFFFD);
    }
    return safe;
}

// --- Building ---

void StandaloneGroupManager::detach(const AppGroup& group, bool launch) {
    // The build reports its failure as a value, and this method decides what follows: the error is
    // logged in each case, but the user sees an alert only when a launch was asked for. Success
    // with a launch means merely that the launch has been scheduled.
    const StandaloneFailure failure = buildAgent(group, launch);
    if (!failure) {
        return;
    }
    log().error(QStringLiteral("detach failed for %1: %2").arg(group.name, failure->description()));
    // The flag is cleared only when nothing is at the bundle's path. A copy from an earlier build
    // may still be there and usable, and then the group keeps the state it had.
    if (!pathExists(agentBundlePath(group))) {
        setStandalone(group, false);
    }
    if (launch) {
        reportFailure(group, *failure);
    }
}

// Runs the whole build up to the installed bundle and returns the first failure. It returns before
// any launch has happened, so a later launch error reaches only agentLaunchFinished().
StandaloneFailure StandaloneGroupManager::buildAgent(const AppGroup& group, bool launch) {
    // Only a program started from its own bundle has one to copy.
    const platform::Bundle& main = platform::Bundle::main();
    const QString source = main.bundlePath();
    const std::optional<QUrl> executable = main.executableURL();
    const std::optional<PropertyList> info =
        PropertyList::readFile(source + QStringLiteral("/Contents/Info.plist"));
    // The executable has to lie directly in Contents/MacOS of the bundle. Without that test a
    // program started from some other folder could have that folder taken as its bundle and
    // copied.
    if (!main.bundleIdentifier() || !executable || !info || !info->isDictionary() ||
        QFileInfo(executable->toLocalFile()).absolutePath() !=
            QDir::cleanPath(source + QStringLiteral("/Contents/MacOS"))) {
        return StandaloneError::notABundle();
    }

    const QString target = agentBundlePath(group);
    if (!QDir().mkpath(agentsDirectory())) {
        return StandaloneError::passedOn(
            QStringLiteral("%1 could not be created").arg(agentsDirectory()));
    }
    {
        // The lock covers the ownership check, the replacement, the stop of the old copy and the
        // registration, so another holder of the same lock cannot change the bundle between them.
        // The block ends before the launch step because openAgent() takes this lock itself.
        StandaloneFailure failure;
        const std::unique_ptr<platform::FileLock> lock = lockBundle(lockPath(target), failure);
        if (!lock) {
            return failure;
        }
        // Another group of the same file name, or a link, is never written over.
        if (pathExists(target) && !ownsBundle(group, target)) {
            return StandaloneError::nameInUse(target);
        }
        failure = syncBundle(source, target, [this, &group](const QString& staged) {
            return customize(staged, group);
        });
        if (failure) {
            return failure;
        }
        // Reached only once the new bundle is in place, so a build that failed earlier does not
        // stop a running copy here.
        forceTerminateAgent(group);
        finalizeInstall(target, group);
    }
    // Without a launch the installed bundle is all that was asked for, so the flag is set at once.
    // With one, it waits until the agent has been opened.
    if (!launch) {
        setStandalone(group, true);
        return std::nullopt;
    }
    // The path and the group are captured by value, because the step runs after this method has
    // returned and the caller's group may be gone.
    launchWhenPreviousQuits(group, [this, target, group] { openAgent(target, group); });
    return std::nullopt;
}

// Prepares a bundle in a staging folder of its own and puts it at the target only when it is
// customized and signed. A failure in preparation therefore leaves the target untouched. Source
// and target may be the same path, as in refreshIcon(), because the work is done on the staged
// copy. The caller must hold the target's lock.
StandaloneFailure StandaloneGroupManager::syncBundle(
    const QString& source, const QString& target,
    const std::function<StandaloneFailure(const QString&)>& customize) {
    // A fresh UUID keeps builds that run at the same time from sharing a staging folder.
    const QString staging = locations_.temporaryDirectory() + QLatin1Char('/') +
                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    std::error_code error;
    fs::create_directories(fsPath(staging), error);
    if (error) {
        return StandaloneError::passedOn(
            QStringLiteral("%1 could not be created: %2").arg(staging, errorText(error)));
    }
    // Removes the staging folder on every way out, including the early returns. After a successful
    // rename the bundle has already left it, and only the empty folder remains to be deleted.
    struct RemoveStaging {
        fs::path path;
        ~RemoveStaging() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } removeStaging{fsPath(staging)};

    const QString staged = staging + QLatin1Char('/') + QFileInfo(target).fileName();
    // copy_symlinks keeps links as links. Frameworks inside a bundle are laid out with links, and
    // following them would duplicate their contents and change the layout that gets signed.
    fs::copy(fsPath(source), fsPath(staged),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        return StandaloneError::passedOn(
            QStringLiteral("%1 could not be copied: %2").arg(source, errorText(error)));
    }
    // Customizing has to come before signing: the signature seals the property list and the
    // resources, so a change made afterwards would make it invalid.
    if (StandaloneFailure failure = customize(staged)) {
        return failure;
    }
    if (StandaloneFailure failure = sign(staged)) {
        return failure;
    }

    StandaloneFailure placed;
    if (pathExists(target)) {
        // rsync replaces each file by a rename, so a running copy keeps the files it has open.
        const QString rsync = QFile::decodeName(synchronizingTool);
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        // The slash after the staged path makes rsync copy the folder's contents instead of
        // nesting the folder inside the target. --delete drops files the new bundle no longer has,
        // such as the icon PNG under its former random name.
        process.start(rsync, {QStringLiteral("-a"), QStringLiteral("--delete"),
                              staged + QLatin1Char('/'), target + QLatin1Char('/')});
        // The value -1 waits without a time limit, here and for the end of the process, so this
        // method blocks its thread until rsync is done.
        if (!process.waitForStarted(-1)) {
            placed = StandaloneError::passedOn(
                QStringLiteral("%1 could not be started: %2").arg(rsync, process.errorString()));
        } else {
            process.waitForFinished(-1);
            if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
                placed = StandaloneError::bundleSyncFailed();
            }
        }
    } else {
        // A new bundle appears whole: moved in one step where the folders share a file system.
        fs::rename(fsPath(staged), fsPath(target), error);
        if (error) {
            // A rename fails across file systems, for instance when the temporary folder is on
            // another volume. The error is cleared and a plain copy takes over; the staged
            // original then goes with the staging folder.
            error.clear();
            fs::copy(fsPath(staged), fsPath(target),
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
        }
        if (error) {
            placed = StandaloneError::passedOn(
                QStringLiteral("%1 could not be copied: %2").arg(target, errorText(error)));
        }
    }
    stripExtendedAttributes(target);
    return placed;
}

// Turns the staged copy of the program into the group's own bundle: new identity, the group's
// configuration, then its icon. It runs before sign() and stops at the first failure, so that a
// half-changed bundle stays in the staging folder and is discarded.
StandaloneFailure StandaloneGroupManager::customize(const QString& bundle,
                                                    const AppGroup& group) const {
    // The result is ignored, so a bundle without this metadata folder passes just as well.
    std::error_code ignored;
    fs::remove_all(fsPath(bundle + QStringLiteral("/Contents/Resources/Metadata.appintents")),
                   ignored);
    if (StandaloneFailure failure =
            rewriteInfoPlist(bundle + QStringLiteral("/Contents/Info.plist"), group)) {
        return failure;
    }
    const QString resources = bundle + QStringLiteral("/Contents/Resources");
    if (!QDir().mkpath(resources)) {
        return StandaloneError::passedOn(QStringLiteral("%1 could not be created").arg(resources));
    }
    QString error;
    // removeStrandedAgents() later decodes this file to find out which group a bundle was made
    // for.
    if (!platform::AtomicFile::write(resources + QStringLiteral("/group-config.json"),
                                     AgentGroupConfig{group}.encode(), 0644, &error)) {
        return StandaloneError::passedOn(error);
    }
    return writeIcon(bundle, group);
}

// Gives the copy its own identity by changing some keys and keeping the rest as copied. The
// group's name is made fit for XML first, because the list is written back as XML text.
StandaloneFailure StandaloneGroupManager::rewriteInfoPlist(const QString& path,
                                                           const AppGroup& group) {
    QString error;
    std::optional<PropertyList> plist = PropertyList::readFile(path, &error);
    if (!plist) {
        return StandaloneError::passedOn(error);
    }
    PropertyList::Dictionary* info = plist->dictionary();
    if (!info) {
        // Left as it is, the copy would start as the main program.
        return StandaloneError::infoPlistInvalid();
    }
    const QString name = xmlSafeText(group.name);
    (*info)[QStringLiteral("CFBundleIdentifier")] = agentBundleIdentifier(group);
    (*info)[QStringLiteral("CFBundleName")] = name;
    (*info)[QStringLiteral("CFBundleDisplayName")] = name;
    (*info)[QStringLiteral("LSMultipleInstancesProhibited")] = false;
    (*info)[QStringLiteral("CFBundleIconFile")] = "AppIcon";
    // The icon name would refer to the icon compiled into the program's asset catalog; with it
    // gone, CFBundleIconFile leads to the AppIcon file that writeIcon() makes.
    info->erase(QStringLiteral("CFBundleIconName"));
    (*info)[QStringLiteral("PLBinaryStamp")] = executableStamp();
    // The list now also holds PLBinaryStamp, the value that installedStamp() reads back to see
    // whether this copy was made from the current executable.
    const std::optional<QByteArray> xml = plist->toXml(&error);
    if (!xml) {
        return StandaloneError::passedOn(error);
    }
    if (!platform::AtomicFile::write(path, *xml, 0644, &error)) {
        return StandaloneError::passedOn(error);
    }
    return std::nullopt;
}

// Draws the group's tile in each icon size and writes two things: an icns file with every size
// that worked, and one PNG under a random name. Single sizes may fail; the method fails when none
// is left or a file cannot be written.
StandaloneFailure StandaloneGroupManager::writeIcon(const QString& bundle,
                                                    const AppGroup& group) const {
    std::vector<IcnsWriter::Entry> entries;
    QByteArray largest;
    for (const int size : IcnsWriter::sizes) {
        const std::optional<QImage> image = tiles_ ? tiles_(group, size) : std::nullopt;
        // Only images of exactly the asked size are taken, since the entry type in the icns file
        // states the pixel size. A tile of 64 pixels returned for 128 is skipped.
        if (!image || image->width() != size || image->height() != size) {
            continue;
        }
        QByteArray png = IcnsWriter::png(*image);
        if (png.isEmpty()) {
            continue;
        }
        // The sizes ascend, so after the loop this holds the largest tile up to 512 pixels. The
        // one of 1024 goes into the icns file only.
        if (size <= 512) {
            largest = png;
        }
        entries.push_back({size, std::move(png)});
    }
    const std::optional<QByteArray> icns = IcnsWriter::encode(entries);
    const QString resources = bundle + QStringLiteral("/Contents/Resources");
    if (!icns ||
        !platform::AtomicFile::write(resources + QStringLiteral("/AppIcon.icns"), *icns, 0644)) {
        return StandaloneError::iconRenderFailed();
    }
    // A fresh name makes desktops that cache icons by file name read this one anew.
    const QStringList stale =
        QDir(resources).entryList({QStringLiteral("AppIcon-*.png")}, QDir::Files | QDir::System);
    for (const QString& name : stale) {
        QFile::remove(resources + QLatin1Char('/') + name);
    }
    // Empty only when 1024 was the sole size that could be drawn. The list has an entry at this
    // point, because encode() returns nothing for an empty one and the method would have left
    // above.
    if (largest.isEmpty()) {
        largest = entries.front().png;
    }
    // The first eight hex digits of a random UUID, giving a name such as AppIcon-3f9a1c07.png.
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
    if (!platform::AtomicFile::write(
            resources + QStringLiteral("/AppIcon-") + tag + QStringLiteral(".png"), largest,
            0644)) {
        return StandaloneError::iconRenderFailed();
    }
    return std::nullopt;
}

QString StandaloneGroupManager::signingToolPath() {
    return platform::Bundle::main().bundlePath() + QStringLiteral("/Contents/MacOS/codesign");
}

// Signs the bundle and then has the tool verify it, so a signature that was written but does not
// hold also fails the build. The logged text and the returned error carry the tool's status and
// output.
StandaloneFailure StandaloneGroupManager::sign(const QString& bundle) {
    // Setting this variable, even to an empty value, makes each signing fail before the tool is
    // looked for, which lets the failure path be tried without a broken tool.
    if (qEnvironmentVariableIsSet(simulateSignFailure)) {
        return StandaloneError::codesign(CodesignError::failed(
            1, QStringLiteral("simulated failure (PL_SIMULATE_SIGN_FAILURE)")));
    }
    stripExtendedAttributes(bundle);
    CodesignRun run;
    // The identity "-" asks for an ad hoc signature, which needs no certificate. --force replaces
    // the signature that came along with the copied bundle, and --deep signs nested code too.
    if (StandaloneFailure failure =
            runCodesign({QStringLiteral("--force"), QStringLiteral("--deep"),
                         QStringLiteral("--sign"), QStringLiteral("-"), bundle},
                        run)) {
        return failure;
    }
    if (run.status != 0) {
        log().error(QStringLiteral("codesign failed (%1): %2").arg(run.status).arg(run.output));
        return StandaloneError::codesign(CodesignError::failed(run.status, run.output));
    }
    // The same run object is used again; its status and output are overwritten by this second
    // call.
    if (StandaloneFailure failure =
            runCodesign({QStringLiteral("--verify"), QStringLiteral("--strict"), bundle}, run)) {
        return failure;
    }
    if (run.status != 0) {
        log().error(
            QStringLiteral("codesign --verify failed (%1): %2").arg(run.status).arg(run.output));
        return StandaloneError::codesign(CodesignError::verifyFailed(run.status, run.output));
    }
    return std::nullopt;
}

// Runs the tool and waits for it. The returned failure means that the tool is missing or did not
// start; a tool that ran and refused gives no failure, so callers must test run.status as well.
StandaloneFailure StandaloneGroupManager::runCodesign(const QStringList& arguments,
                                                      CodesignRun& run) {
    const QString tool = signingToolPath();
    if (!isExecutableFile(tool)) {
        return StandaloneError::codesign(CodesignError::toolMissing(tool));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // DEVELOPER_DIR selects the developer tools folder. Dropping it keeps a value inherited from
    // the user's shell from steering the signing tool to another toolchain.
    environment.remove(QStringLiteral("DEVELOPER_DIR"));
    if (isExecutableFile(codesignAllocate)) {
        environment.insert(QStringLiteral("CODESIGN_ALLOCATE"), codesignAllocate);
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    // Standard output and error come back as one stream, so messages keep their place among each
    // other in the report.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // With the null device as input the tool meets the end of input at once and cannot wait for an
    // answer.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(tool, arguments);
    if (!process.waitForStarted(-1)) {
        return StandaloneError::passedOn(
            QStringLiteral("%1 could not be started: %2").arg(tool, process.errorString()));
    }
    QByteArray output;
    // Collects output until the process gives no more. The read after waitForFinished() picks up
    // what arrived between the last turn and the end.
    while (process.waitForReadyRead(-1)) {
        output += process.readAll();
    }
    process.waitForFinished(-1);
    output += process.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(output);
    // Output that is not valid UTF-8 is dropped as a whole, leaving the status as the only detail.
    if (decoder.hasError()) {
        text.clear();
    }
    run.output = text.trimmed();
    // The exit code means nothing after a crash and may be 0. Raising it to at least 1 makes sure
    // that callers comparing the status with 0 see the failure.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode()
                                                              : std::max(1, process.exitCode());
    return std::nullopt;
}

void StandaloneGroupManager::stripExtendedAttributes(const QString&) {}

// Makes the desktop notice an installed bundle: fresh times on the bundle and its icon, then a
// registration with the current name, executable, actions and icon. Problems here are logged and
// not returned, because the bundle itself is already in place.
void StandaloneGroupManager::finalizeInstall(const QString& bundle, const AppGroup& group) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Both access and modification time are set to now. This is needed after rsync -a, which
    // carries the staged files' times over to the target.
    const timespec times[2] = {now, now};
    const QString resources = bundle + QStringLiteral("/Contents/Resources");
    for (const QString& path : {bundle, resources + QStringLiteral("/AppIcon.icns")}) {
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
    }

    platform::ApplicationRegistration registration;
    registration.bundleIdentifier = agentBundleIdentifier(group);
    // A name that is blank after cleaning would leave an entry without a label, so the file name
    // stands in, which for such a group can be its id.
    registration.name = xmlSafeText(group.name).trimmed().isEmpty()
                            ? agentFileName(group.name, uuidString(group.id))
                            : xmlSafeText(group.name);
    const std::optional<platform::Bundle> installed = platform::Bundle::open(bundle);
    const std::optional<QUrl> executable =
        installed ? installed->executableURL() : std::optional<QUrl>();
    if (!executable) {
        log().warning(QStringLiteral("%1 has no executable to register").arg(bundle));
        return;
    }
    registration.executablePath = executable->toLocalFile();
    registration.actions = DockDesktopActions::forAgent(group);
    const QStringList icons =
        QDir(resources).entryList({QStringLiteral("AppIcon-*.png")}, QDir::Files);
    if (!icons.isEmpty()) {
        // The path contains the random tag, so each rebuild or icon refresh has to register again;
        // an older registration would point to a PNG that has been deleted.
        registration.iconPath = resources + QLatin1Char('/') + icons.front();
    }
    QString error;
    if (!registry_.registerApplication(registration, &error)) {
        log().warning(QStringLiteral("registering %1 failed: %2").arg(bundle, error));
    }
}

// Runs a step once no copy of the agent is running, or when the patience has run out. Two limits
// go to pollForQuit(), a moment on the steady clock and a number of polls.
void StandaloneGroupManager::launchWhenPreviousQuits(const AppGroup& group,
                                                     std::function<void()> then) {
    const std::int64_t deadline = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count() +
                                  static_cast<std::int64_t>(quitPatience * 1000);
    // Adding 0.5 rounds to the nearest count: a quotient of 19.9999, as floating-point division
    // may give for 20, would otherwise be cut to 19.
    const int polls = static_cast<int>(quitPatience / quitPollInterval + 0.5);
    pollForQuit(agentBundleIdentifier(group), polls, deadline, std::move(then));
}

// Looks once and, if the agent still runs and both limits allow it, schedules itself again with
// one poll fewer. It blocks no thread in between. When a limit is reached the step runs anyway,
// even though the old copy has not quit.
void StandaloneGroupManager::pollForQuit(const QString& bundleIdentifier, int pollsLeft,
                                         std::int64_t deadline, std::function<void()> then) {
    bool running = false;
    for (const platform::RunningApplicationPtr& application : workspace_.runningApplications()) {
        running = running || application->bundleIdentifier() == bundleIdentifier;
    }
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    // Polls are counted as well as timed, so a clock that stands still still ends the wait.
    if (running && pollsLeft > 0 && now < deadline) {
        dispatch_.mainAfter(
            quitPollInterval,
            [this, bundleIdentifier, pollsLeft, deadline, then = std::move(then)]() mutable {
                pollForQuit(bundleIdentifier, pollsLeft - 1, deadline, std::move(then));
            },
            this);
        return;
    }
    // The step is posted rather than called, even when nothing was running at the first look, so
    // that it goes the same way in both cases.
    dispatch_.mainAsync(std::move(then), this);
}

// Opens the installed agent under its bundle lock, so that no other holder can replace or remove
// the bundle at that moment. A lock failure and a refused launch end up in the same error text for
// agentLaunchFinished().
void StandaloneGroupManager::openAgent(const QString& bundle, const AppGroup& group) {
    std::optional<QString> error;
    {
        StandaloneFailure failure;
        const std::unique_ptr<platform::FileLock> lock = lockBundle(lockPath(bundle), failure);
        if (!lock) {
            error = failure->description();
        } else {
            QString reason;
            if (!workspace_.openApplication(QUrl::fromLocalFile(bundle), false, &reason)) {
                error = reason;
            }
        }
    }
    dispatch_.mainAsync([this, error, group] { agentLaunchFinished(error, group); }, this);
}

// Sets the flag only after a launch without error. After a failed one the group keeps its earlier
// state, and the error goes to the log without an alert.
void StandaloneGroupManager::agentLaunchFinished(const std::optional<QString>& error,
                                                 const AppGroup& group) {
    if (error) {
        log().error(QStringLiteral("launch failed: %1").arg(*error));
        return;
    }
    setStandalone(group, true);
}

// --- Failures ---

QString StandaloneGroupManager::failureReport(const AppGroup& group, const StandaloneError& error) {
    // Gathers one line per fact for the alert and the clipboard. A missing bundle identifier or
    // version shows as "?", so the report can be made even when the program does not run from a
    // bundle.
    const platform::Bundle& main = platform::Bundle::main();
    const std::optional<PropertyList> version =
        main.object(QStringLiteral("CFBundleShortVersionString"));
    const std::optional<QString> versionText = version ? version->toString() : std::nullopt;
    auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    const QStringList lines = {
        QStringLiteral("Group: ") + group.name,
        QStringLiteral("Error: ") + error.description(),
        adaptedTexts::reportSystemLabel.toString() + QSysInfo::prettyProductName(),
        QStringLiteral("App: ") + main.bundleIdentifier().value_or(QStringLiteral("?")) +
            QLatin1Char(' ') + versionText.value_or(QStringLiteral("?")),
        QStringLiteral("codesign: ") + flag(isExecutableFile(signingToolPath())),
        QStringLiteral("codesign_allocate: ") + flag(isExecutableFile(codesignAllocate)),
        QStringLiteral("DEVELOPER_DIR: ") + (qEnvironmentVariableIsSet("DEVELOPER_DIR")
                                                 ? qEnvironmentVariable("DEVELOPER_DIR")
                                                 : QStringLiteral("unset")),
    };
    return lines.join(QLatin1Char('\n'));
}

void StandaloneGroupManager::reportFailure(const AppGroup& group, const StandaloneError& error) {
    // The text is built now and only strings are captured, so the alert does not depend on the
    // group or the error still existing when it is shown.
    const QString report = failureReport(group, error);
    dispatch_.mainAsync([this, name = group.name, report] { alert_.show(name, report); }, this);
}

// --- The group ---

void StandaloneGroupManager::setStandalone(const AppGroup& group, bool flag) {
    // Changes a copy of the list and hands it back whole through setGroups(). The stored group is
    // found by id, so an outdated copy passed in cannot overwrite its other fields, and a group
    // that has been deleted meanwhile changes nothing.
    QList<AppGroup> groups = store_.groups();
    for (AppGroup& stored : groups) {
        if (stored.id == group.id) {
            stored.isStandalone = flag;
            store_.setGroups(std::move(groups));
            return;
        }
    }
}

bool StandaloneGroupManager::isAgentRunning(const AppGroup& group) const {
    const QString identifier = agentBundleIdentifier(group);
    for (const platform::RunningApplicationPtr& application : workspace_.runningApplications()) {
        if (application->bundleIdentifier() == identifier) {
            return true;
        }
    }
    return false;
}

// Deletes the group's bundle under its lock and tells whether that worked. A bundle of another
// owner, a link or a missing one gives false with nothing removed and the registration left alone.
bool StandaloneGroupManager::removeAgentBundle(const AppGroup& group) {
    const QString bundle = agentBundlePath(group);
    StandaloneFailure failure;
    const std::unique_ptr<platform::FileLock> lock = lockBundle(lockPath(bundle), failure);
    if (!lock || !ownsBundle(group, bundle)) {
        return false;
    }
    // Qt removes a link inside the folder as a link; nothing outside it is touched.
    const bool removed = QDir(bundle).removeRecursively();
    // Unregistered even when some files could not be deleted, since a partly removed bundle should
    // not stay on offer.
    registry_.unregisterApplication(agentBundleIdentifier(group));
    return removed;
}

void StandaloneGroupManager::forceTerminateAgent(const AppGroup& group) {
    const QString identifier = agentBundleIdentifier(group);
    for (const platform::RunningApplicationPtr& application : workspace_.runningApplications()) {
        if (application->bundleIdentifier() == identifier) {
            application->forceTerminate();
        }
    }
}

// --- Maintenance ---

QString StandaloneGroupManager::versionString(const PropertyList::Dictionary* info) {
    // Joins the two version keys, for example "1.4 (52)". A null dictionary, an absent key or a
    // value that is not text gives "?" in its place, so the result always has the same form.
    auto text = [info](const QString& key) {
        if (!info) {
            return QStringLiteral("?");
        }
        const auto it = info->find(key);
        return it == info->end() ? QStringLiteral("?")
                                 : it->second.toString().value_or(QStringLiteral("?"));
    };
    return text(QStringLiteral("CFBundleShortVersionString")) + QStringLiteral(" (") +
           text(QStringLiteral("CFBundleVersion")) + QLatin1Char(')');
}

// Must be composed exactly as in installedStamp(), since refreshStaleAgents() compares the two as
// text. Version 1.4, build 52 and a binary time of 1700000000 give "1.4 (52) @1700000000".
QString StandaloneGroupManager::currentStamp() {
    return versionString(&platform::Bundle::main().infoDictionary()) + QStringLiteral(" @") +
           executableStamp();
}

// Reads the stamp back from the group's own bundle; nothing is returned when the bundle is absent,
// belongs to something else or has no readable property list.
std::optional<QString> StandaloneGroupManager::installedStamp(const AppGroup& group) const {
    const QString bundle = agentBundlePath(group);
    if (!ownsBundle(group, bundle)) {
        return std::nullopt;
    }
    const std::optional<PropertyList> info =
        PropertyList::readFile(bundle + QStringLiteral("/Contents/Info.plist"));
    if (!info || !info->isDictionary()) {
        return std::nullopt;
    }
    const PropertyList* stamp = info->value(QStringLiteral("PLBinaryStamp"));
    // A bundle without a stamp ends in "@none". executableStamp() gives digits or "unknown", so
    // such a bundle never matches and is rebuilt.
    return versionString(info->toDictionary()) + QStringLiteral(" @") +
           (stamp ? stamp->toString() : std::nullopt).value_or(QStringLiteral("none"));
}

// Rebuilds every standalone group whose installed copy differs from the running program in version
// or binary time. A bundle that has vanished has no stamp, fails the comparison and is therefore
// built again.
void StandaloneGroupManager::refreshStaleAgents() {
    const QString current = currentStamp();
    // A copy: each rebuild assigns the store's list.
    const QList<AppGroup> groups = store_.groups();
    for (const AppGroup& group : groups) {
        if (!group.isStandalone) {
            continue;
        }
        const std::optional<QString> installed = installedStamp(group);
        if (installed && *installed == current) {
            continue;
        }
        const QString bundle = agentBundlePath(group);
        if (pathExists(bundle) && !ownsBundle(group, bundle)) {
            // The build would refuse to write over it: the running copy is left alone.
            log().warning(QStringLiteral("%1 is not the bundle of %2; it is not rebuilt")
                              .arg(bundle, group.name));
            continue;
        }
        // Has to be asked before the agent is stopped. The answer goes to detach() as its launch
        // argument, so an agent that was running comes back and one that was not stays closed; it
        // also decides whether a failure raises an alert.
        const bool wasRunning = isAgentRunning(group);
        forceTerminateAgent(group);
        detach(group, wasRunning);
    }
}

void StandaloneGroupManager::startBackgroundMaintenance() {
    // Groups and running agents are read here, on the caller's thread, and handed over as copies.
    // The pool job works from these snapshots and does not read the store.
    const QList<AppGroup> groups = store_.groups();
    const QSet<QString> running = runningAgentIdentifiers();
    // The job shares ownership of the work record, so it can still lock it when the manager is
    // already gone. It must not use the manager before it has seen accepting true and counted
    // itself as active.
    dispatch_.global([this, work = background_, groups, running] {
        {
            std::lock_guard lock(work->mutex);
            if (!work->accepting) {
                return;
            }
            ++work->active;
        }
        refreshAllIcons(groups, running);
        removeStrandedAgents(running);
        // Lowering the count and notifying are the last things the job does, since the waiting
        // destructor may go on as soon as the mutex is free.
        std::lock_guard lock(work->mutex);
        --work->active;
        work->idle.notify_all();
    });
}

void StandaloneGroupManager::refreshAllIcons(const QList<AppGroup>& groups,
                                             const QSet<QString>& runningAgents) {
    for (const AppGroup& group : groups) {
        if (group.isStandalone) {
            refreshIcon(group, runningAgents);
        }
    }
}

// Removes bundles that were made for the built-in most-used group and whose agent is not running.
// The folder is searched instead of the store, and the configuration inside a bundle tells its
// group, so the file name does not matter.
void StandaloneGroupManager::removeStrandedAgents(const QSet<QString>& runningAgents) {
    const QString folder = agentsDirectory();
    const QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (QFileInfo(name).suffix() != QLatin1String("app")) {
            continue;
        }
        const QString item = folder + QLatin1Char('/') + name;
        struct stat status {};
        // Nothing is read or removed through a link.
        if (::lstat(QFile::encodeName(item).constData(), &status) != 0 ||
            !S_ISDIR(status.st_mode)) {
            continue;
        }
        // A configuration is a few kilobytes; anything far larger is not one.
        const platform::DataFile::Contents contents = platform::DataFile::read(
            item + QStringLiteral("/Contents/Resources/group-config.json"), 1024 * 1024);
        const std::optional<AgentGroupConfig> config =
            contents.status == platform::DataFile::Status::Read
                ? AgentGroupConfig::decode(contents.bytes)
                : std::nullopt;
        // Bundles of other groups are kept whatever their state; an unreadable or oversized
        // configuration also leaves its bundle alone.
        if (!config || config->group.id != AppGroup::mostUsedID) {
            continue;
        }
        const QString identifier = agentBundleIdentifier(config->group);
        if (runningAgents.contains(identifier)) {
            continue;
        }
        StandaloneFailure failure;
        const std::unique_ptr<platform::FileLock> lock = lockBundle(lockPath(item), failure);
        if (!lock) {
            log().warning(failure->description());
            continue;
        }
        // Checked only once the lock is held, because the bundle may have been replaced since its
        // configuration was read.
        if (!ownsBundle(config->group, item)) {
            continue;
        }
        log().info(QStringLiteral("removing stranded synthetic agent: %1").arg(name));
        if (QDir(item).removeRecursively()) {
            registry_.unregisterApplication(identifier);
        }
    }
}

void StandaloneGroupManager::refreshIcon(const AppGroup& group) {
    refreshIcon(group, runningAgentIdentifiers());
}

// Renews the icon of an installed agent that is not running. Groups that are not standalone and
// bundles that do not exist are passed over quietly. The set of running agents comes from the
// caller, so a pass over many groups uses a single snapshot.
void StandaloneGroupManager::refreshIcon(const AppGroup& group,
                                         const QSet<QString>& runningAgents) {
    const QString bundle = agentBundlePath(group);
    if (!group.isStandalone || runningAgents.contains(agentBundleIdentifier(group)) ||
        !pathExists(bundle)) {
        return;
    }
    StandaloneFailure failure;
    const std::unique_ptr<platform::FileLock> lock = lockBundle(lockPath(bundle), failure);
    if (lock) {
        // Another group's bundle under the same file name, or a link, is never written over.
        if (!ownsBundle(group, bundle)) {
            return;
        }
        // Only the icon changes; the property list and the configuration stay as installed.
        failure = syncBundle(bundle, bundle, [this, &group](const QString& staged) {
            return writeIcon(staged, group);
        });
    }
    // Covers a lock that could not be taken as well as a failed synchronization, since
    // lockBundle() fills the same variable.
    if (failure) {
        log().error(QStringLiteral("refreshIcon failed for %1: %2")
                        .arg(group.name, failure->description()));
        return;
    }
    // Registers the bundle again, still under the lock, because writeIcon() has given the PNG a
    // new name.
    finalizeInstall(bundle, group);
}

void StandaloneGroupManager::startObservingAgentQuits() {
    // A second call does nothing; another connection would make each quit refresh the icon twice.
    if (agentQuitObserver_) {
        return;
    }
    agentQuitObserver_ = connect(&workspace_, &platform::Workspace::didTerminateApplication, this,
                                 &StandaloneGroupManager::agentDidTerminate);
}

// Refreshes the icon once an agent has quit, as refreshIcon() passes over running agents. Other
// programs, and agents whose group is no longer in the store, are ignored.
void StandaloneGroupManager::agentDidTerminate(const platform::RunningApplicationPtr& application) {
    const std::optional<QString> identifier =
        application ? application->bundleIdentifier() : std::nullopt;
    // The dereference in the loop relies on this test turning away an empty identifier.
    if (!platform::isAgentBundleIdentifier(identifier)) {
        return;
    }
    for (const AppGroup& group : store_.groups()) {
        if (agentBundleIdentifier(group) == *identifier) {
            // A copy: the refresh may change the store.
            const AppGroup quitting = group;
            refreshIcon(quitting);
            return;
        }
    }
}

QSet<QString> StandaloneGroupManager::runningAgentIdentifiers() const {
    QSet<QString> identifiers;
    for (const platform::RunningApplicationPtr& application : workspace_.runningApplications()) {
        const std::optional<QString> identifier = application->bundleIdentifier();
        if (platform::isAgentBundleIdentifier(identifier)) {
            identifiers.insert(*identifier);
        }
    }
    return identifiers;
}

}  // namespace pellora
