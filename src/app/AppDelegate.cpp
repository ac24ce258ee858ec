/*
 * Carries the program from launch to its running state and keeps one path for both kinds of
 * process, the main program and an agent. startUp builds everything once; activate and
 * activateAction calls that come before it has finished wait in early_ and are replayed at its
 * end. An agent's content comes from loadAgentGroup, which reads the disk at each call, so the
 * panel, the menu and the desktop entry follow the file rather than a stored copy. State belongs
 * to the main thread, except PoolWork, which the start-up job on the pool shares with the
 * destructor.
 */
#include "app/AppDelegate.h"

#include "app/AgentPanelContent.h"
#include "app/LaunchServices.h"
#include "app/StandaloneMaintenance.h"
#include "platform/ApplicationLifecycle.h"
#include "platform/ApplicationRegistry.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shell/DockDesktopActions.h"
#include "standalone/AgentGroupConfig.h"
#include "standalone/StandaloneGroupManager.h"
#include "store/SharedDefaults.h"
#include "store/UuidText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QPointer>

#include <condition_variable>
#include <mutex>

namespace pellora {

namespace {

// A file that can't be opened gives the same empty bytes as an empty file, so callers leave it to
// the decoder to tell whether there is anything usable.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// The first group with the id wins if the list holds duplicates; the result is null when none has
// it.
const AppGroup* findGroup(const QList<AppGroup>& groups, const QUuid& id) {
    for (const AppGroup& group : groups) {
        if (group.id == id) {
            return &group;
        }
    }
    return nullptr;
}

}  // namespace

// The pool's start-up work reaches the maintenance the delegate was given, which lives no longer
// than the delegate.
struct AppDelegate::PoolWork {
    // Guards both flags. The job tests accepting and sets running under one lock, so the
    // destructor either sees it running and waits, or has already turned it away.
    std::mutex mutex;
    std::condition_variable idle;
    bool accepting = true;
    bool running = false;
};

AppDelegate::AppDelegate(Parts parts, QObject* parent)
    : QObject(parent), parts_(parts), poolWork_(std::make_shared<PoolWork>()) {}

// Closing the gate comes before the wait: a job that starts later finds accepting false and
// returns without touching the maintenance. That late job may outlive the delegate, which is why
// it holds PoolWork through a shared pointer and not through this object.
AppDelegate::~AppDelegate() {
    std::unique_lock lock(poolWork_->mutex);
    poolWork_->accepting = false;
    poolWork_->idle.wait(lock, [this] { return !poolWork_->running; });
}

void AppDelegate::applicationWillFinishLaunching() {
    platform::UserDefaults& suite = sharedDefaults();
    // Migration goes first, so its test of what the suite already holds is made before the default
    // for glassyStyle is registered.
    migrateSharedDefaults(platform::UserDefaults::standard(), suite);
    suite.registerDefaults({{keys::glassyStyle, platform::PropertyList(true)}});
    // The activation policy has no form here: the taskbar lists whatever window is mapped.
}

void AppDelegate::migrateSharedDefaults(platform::UserDefaults& standard,
                                        platform::UserDefaults& suite) {
    // With one and the same object on both sides there is nothing to copy.
    if (&standard == &suite) {
        return;
    }
    for (const QLatin1String key : {keys::panelTheme, keys::glassyStyle}) {
        // Each key is decided by itself. If the suite holds panelTheme and the standard defaults
        // hold both keys, panelTheme is left alone and glassyStyle is copied.
        if (suite.object(key)) {
            continue;
        }
        if (const std::optional<platform::PropertyList> value = standard.object(key)) {
            suite.set(key, *value);
        }
    }
}

void AppDelegate::startUp() {
    // A second call does nothing. The flag is set near the end, so requests arriving while the
    // steps below run are still held in early_.
    if (startedUp_) {
        return;
    }
    LaunchServices& services = parts_.services;
    const bool agent = platform::isAgentProcess();
    // Step 1 (the second activation-policy call) has no form here.
    services.startUsageTracker();
    if (!agent) {
        services.startStatusItem();
    }
    // The panel must exist before setUpAgent, because reloadAgentGroup puts the group's view and
    // size into it. The factory may return null, so each use of panel_ tests it.
    panel_ = parts_.makePanel();
    if (agent) {
        setUpAgent();
    } else {
        StandaloneMaintenance& maintenance = parts_.maintenance;
        maintenance.refreshStaleAgents();
        maintenance.startObservingAgentQuits();
        // The worker gets copies; the live store and the running list stay on the main thread.
        const QList<AppGroup> groups = services.groups();
        const QSet<QString> running = maintenance.runningAgents();
        // The job takes maintenance by reference, which is valid because the destructor waits for
        // a running job. The groups, the running set and the PoolWork pointer are captured by
        // value.
        parts_.dispatch.global([&maintenance, work = poolWork_, groups, running] {
            {
                std::lock_guard lock(work->mutex);
                if (!work->accepting) {
                    return;
                }
                work->running = true;
            }
            maintenance.refreshAllIcons(groups, running);
            maintenance.removeStrandedAgents(groups, running);
            // The flag is cleared and the notice given under the lock, so a waiting destructor
            // can't miss the change between testing its condition and going to sleep.
            std::lock_guard lock(work->mutex);
            work->running = false;
            work->idle.notify_all();
        });
        services.startUpdater();
    }
    services.observeWindowActivation();
    if (panel_) {
        panel_->window();
    }
    services.registerHotKeys();
    QPointer<AppDelegate> self(this);
    const QVariantMap launchData;
    // The first activation and show are handed to the main queue instead of running inside
    // start-up. The QPointer makes the job do nothing if the delegate is gone by then, and
    // launchData is empty because no request brought any.
    parts_.dispatch.mainAsync(
        [self, launchData] {
            if (!self) {
                return;
            }
            self->parts_.services.activate(launchData);
            if (self->panel_) {
                self->panel_->show();
            }
        },
        this);
    // An agent skips this: reloadAgentGroup, reached through setUpAgent, has written its entry
    // already. The main program's entry lists the store's groups as actions, so it is renewed
    // whenever they change.
    if (!agent) {
        updateDesktopEntry();
        services.observeGroups([self] {
            if (self) {
                self->updateDesktopEntry();
            }
        });
    }
    // Set before the notice is posted, so an observer that calls activate is served at once
    // instead of being queued.
    startedUp_ = true;
    platform::NotificationCenter::shared().post(
        QString(platform::applicationDidFinishLaunchingNotification));
    // The list is moved out first, so nothing a request does can alter the vector being walked.
    // Requests run in the order they arrived.
    std::vector<std::function<void()>> early = std::move(early_);
    early_.clear();
    for (const std::function<void()>& request : early) {
        request();
    }
}

void AppDelegate::activate(const QVariantMap& platformData) {
    // The held call goes straight to reopen, and platformData is captured by value to last until
    // then.
    if (!startedUp_) {
        early_.push_back([this, platformData] { reopen(platformData); });
        return;
    }
    reopen(platformData);
}

void AppDelegate::activateAction(const QString& action, const QVariantList& parameter,
                                 const QVariantMap& platformData) {
    // The replay goes through activateAction again, so the group and the application are looked up
    // when the action runs, not when it was asked for.
    if (!startedUp_) {
        early_.push_back([this, action, parameter, platformData] {
            activateAction(action, parameter, platformData);
        });
        return;
    }
    // Quit is honoured in an agent and without parameters. In the main program, or with a
    // parameter, it falls through to dockActionEntry, which doesn't know the name and yields
    // nothing.
    if (action == quitAction && parameter.isEmpty() && platform::isAgentProcess()) {
        Q_EMIT quitRequested();
        return;
    }
    if (const std::optional<DockMenuEntry> entry = dockActionEntry(action, parameter)) {
        DockMenu::perform(*entry);
    }
}

void AppDelegate::reopen(const QVariantMap& platformData) {
    parts_.services.activate(platformData);
    // The group is refreshed before anything is shown, so an agent's panel opens with current
    // content; in the main program this call returns at once. A visible settings window is raised
    // in place of the panel.
    reloadAgentGroup();
    if (parts_.services.raiseVisibleSettingsWindow()) {
        return;
    }
    if (panel_) {
        panel_->show();
    }
}

// An empty path or a missing file gives nothing; otherwise the answer is whatever the decoder
// makes of the bytes.
std::optional<QList<AppGroup>> AppDelegate::readGroupsFile() const {
    const QString path = parts_.services.groupsFilePath();
    if (path.isEmpty() || !QFile::exists(path)) {
        return std::nullopt;
    }
    return AppGroup::decodeList(readFile(path));
}

// The bundled configuration is required, since its id says which group to look for. If the groups
// file is missing, can't be decoded or lacks that id, the bundled group itself is the answer.
std::optional<AppGroup> AppDelegate::loadAgentGroup() const {
    const std::optional<QUrl> url =
        platform::Bundle::main().url(QStringLiteral("group-config"), QStringLiteral("json"));
    if (!url) {
        return std::nullopt;
    }
    const std::optional<AgentGroupConfig> config =
        AgentGroupConfig::decode(readFile(url->toLocalFile()));
    if (!config) {
        return std::nullopt;
    }
    if (const std::optional<QList<AppGroup>> groups = readGroupsFile()) {
        if (const AppGroup* found = findGroup(*groups, config->group.id)) {
            return *found;
        }
    }
    return config->group;
}

void AppDelegate::reloadAgentGroup() {
    if (!platform::isAgentProcess()) {
        return;
    }
    // The store takes the file's groups when they differ from its own, so an unchanged file causes
    // no adoption.
    if (const std::optional<QList<AppGroup>> groups = readGroupsFile();
        groups && *groups != parts_.services.groups()) {
        parts_.maintenance.adoptGroupsFromFile(*groups);
    }
    const std::optional<AppGroup> group = loadAgentGroup();
    if (!group) {
        return;
    }
    parts_.services.reloadSettings();
    if (panel_) {
        QPointer<AppDelegate> self(this);
        // The provider loads the group anew whenever the panel asks, instead of keeping the one
        // read here, and answers with nothing once the delegate is gone.
        panel_->setGroupProvider([self]() -> std::optional<AppGroup> {
            return self ? self->loadAgentGroup() : std::nullopt;
        });
        // A null view leaves the present content in place. Likewise a size whose width or height
        // is zero or less counts as empty and leaves the panel's size alone.
        if (QWidget* view = parts_.agentContent.makeView(*group)) {
            panel_->setContent(view);
        }
        if (const QSizeF size = parts_.agentContent.desiredSize(*group); !size.isEmpty()) {
            panel_->setDesiredSize(size);
        }
    }
    const QImage tile = parts_.services.freshGroupIcon(*group, tileSize);
    if (!tile.isNull()) {
        QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(tile)));
    }
    updateDesktopEntry();
}

void AppDelegate::setUpAgent() {
    reloadAgentGroup();
    QPointer<AppDelegate> self(this);
    platform::DistributedNotificationCenter::shared().addObserver(
        QString(repaintTileNotification), std::nullopt,
        [self](const QString&, const QString& object) {
            if (self) {
                self->handleRepaintTile(object);
            }
        });
}

void AppDelegate::handleRepaintTile(const QString& object) {
    // With 16 distinct texts waiting, a seventeenth is dropped, while a repeat of one of the 16
    // passes this test and changes nothing in the set.
    if (pendingRepaints_.size() >= maximumPendingRepaints && !pendingRepaints_.contains(object)) {
        return;
    }
    pendingRepaints_.insert(object);
    // One queued check serves all the texts gathered before it runs, so later notices just join
    // the set.
    if (repaintCheckScheduled_) {
        return;
    }
    repaintCheckScheduled_ = true;
    QPointer<AppDelegate> self(this);
    parts_.dispatch.mainAsync(
        [self] {
            if (self) {
                self->runRepaintCheck();
            }
        },
        this);
}

void AppDelegate::runRepaintCheck() {
    // The set is emptied and the flag cleared before any reloading, so a notice that arrives
    // during the reload schedules a check of its own.
    const QSet<QString> objects = std::move(pendingRepaints_);
    pendingRepaints_.clear();
    repaintCheckScheduled_ = false;
    const std::optional<AppGroup> group = loadAgentGroup();
    // An empty text counts as absent.
    const bool matches =
        group ? objects.contains(uuidString(group->id)) : objects.contains(QString());
    if (matches) {
        reloadAgentGroup();
    }
}

// An agent's menu is built from its one group with an empty list, the main program's from the
// store's groups with no single group.
std::optional<QList<DockMenuEntry>> AppDelegate::dockMenu() const {
    if (platform::isAgentProcess()) {
        return DockMenu::menu(loadAgentGroup(), {});
    }
    return DockMenu::menu(std::nullopt, parts_.services.groups());
}

std::optional<DockMenuEntry> AppDelegate::dockActionEntry(const QString& action,
                                                          const QVariantList& parameter) const {
    static const QList<std::pair<QLatin1String, DockMenuEntry::Kind>> kinds{
        {launchAppAction, DockMenuEntry::Kind::application},
        {openAllAction, DockMenuEntry::Kind::openAll},
        {hideAllAction, DockMenuEntry::Kind::hideAll},
        {quitAllAction, DockMenuEntry::Kind::quitAll},
    };
    std::optional<DockMenuEntry::Kind> kind;
    for (const auto& [name, entryKind] : kinds) {
        if (action == name) {
            kind = entryKind;
        }
    }
    // One parameter: the text list [group] or, for launch-app, [group, application].
    if (!kind || parameter.size() != 1 ||
        parameter.constFirst().metaType() != QMetaType::fromType<QStringList>()) {
        return std::nullopt;
    }
    const QStringList values = parameter.constFirst().toStringList();
    const qsizetype expected = *kind == DockMenuEntry::Kind::application ? 2 : 1;
    if (values.size() != expected) {
        return std::nullopt;
    }
    const std::optional<QUuid> id = uuidFromString(values.constFirst());
    if (!id) {
        return std::nullopt;
    }
    std::optional<AppGroup> group;
    if (platform::isAgentProcess()) {
        group = loadAgentGroup();
        // An agent acts for its own group alone, so a valid id of another group is refused here.
        if (group && group->id != *id) {
            group.reset();
        }
    } else if (const AppGroup* found = findGroup(parts_.services.groups(), *id)) {
        group = *found;
    }
    if (!group) {
        return std::nullopt;
    }
    // The result is an entry of the group's own menu, never one put together from the caller's
    // text. An application that isn't in the group matches nothing and ends in the refusal below.
    for (const DockMenuEntry& entry : DockMenu::groupMenu(*group, DockMenu::Icons::none)) {
        if (entry.kind != *kind) {
            continue;
        }
        if (*kind != DockMenuEntry::Kind::application || entry.bundleID == values.at(1)) {
            return entry;
        }
    }
    return std::nullopt;
}

void AppDelegate::updateDesktopEntry() {
    const platform::Bundle& bundle = platform::Bundle::main();
    const std::optional<QUrl> executable = bundle.executableURL();
    const std::optional<QString> identifier = bundle.bundleIdentifier();
    // An entry needs both the path to start and the identifier; without either, nothing is
    // written.
    if (!executable || !identifier) {
        return;
    }
    platform::ApplicationRegistration registration;
    registration.bundleIdentifier = *identifier;
    registration.executablePath = executable->toLocalFile();
    if (platform::isAgentProcess()) {
        const std::optional<AppGroup> group = loadAgentGroup();
        if (!group) {
            return;
        }
        // Named as the builder names it.
        const QString safeName = StandaloneGroupManager::xmlSafeText(group->name);
        // The trimming is for the test alone: a name of spaces falls back to the file name, while
        // one with spaces around a word keeps them.
        registration.name = safeName.trimmed().isEmpty() ? StandaloneGroupManager::agentFileName(
                                                               group->name, uuidString(group->id))
                                                         : safeName;
        // The builder's fresh tile image; the agent never writes into its own bundle.
        const QStringList icons =
            QDir(bundle.resourcePath()).entryList({QStringLiteral("AppIcon-*.png")}, QDir::Files);
        // QDir sorts by name by default, so the first match in text order is taken. Without a
        // match iconPath keeps its initial value.
        if (!icons.isEmpty()) {
            registration.iconPath = bundle.resourcePath() + QLatin1Char('/') + icons.front();
        }
        registration.actions = DockDesktopActions::forAgent(*group);
    } else {
        registration.name = QStringLiteral("Pellora");
        if (const std::optional<QUrl> icon =
                bundle.url(QStringLiteral("AppIcon"), QStringLiteral("svg"))) {
            registration.iconPath = icon->toLocalFile();
        }
        registration.actions = DockDesktopActions::forGroups(parts_.services.groups());
    }
    platform::ApplicationRegistry& registry = platform::ApplicationRegistry::shared();
    if (!registry.isRegistered(registration)) {
        registry.registerApplication(registration);
    }
}

}  // namespace pellora
