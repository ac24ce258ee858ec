/*
 * Connects the update engine to the user: it starts checks on request, on a repeating timer and
 * after a wake, and shows alerts for their results. A finished check travels from the engine's
 * signal through the dispatcher to a later main-thread turn, where the outcome decides what is
 * said. Background checks speak up only for a version not yet told, while checks the user asked
 * for always get an answer unless another alert is still open. A service built without an engine
 * keeps the same interface but does nothing.
 */
#include "shell/UpdaterService.h"

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/ServiceContext.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "shell/Alerts.h"
#include "shell/SettingsWindow.h"
#include "shell/UpdaterDelegate.h"

#include <QCoreApplication>
#include <QDesktopServices>

namespace pellora {

using platform::UpdateCheckResult;

namespace {

const platform::Log& updatesLog() {
    static const platform::Log instance(QStringLiteral("com.ostrel.pellora"),
                                        QStringLiteral("updates"));
    return instance;
}

// Short version "1.4" with version "140" reads "1.4 (140)"; without a short version it is just
// "140".
QString versionText(const platform::UpdateItem& item) {
    return item.shortVersion.isEmpty()
               ? item.version
               : QStringLiteral("%1 (%2)").arg(item.shortVersion, item.version);
}

}  // namespace

UpdaterService::UpdaterService(platform::UpdateEngine& engine,
                               std::unique_ptr<UpdaterDelegate> delegate,
                               platform::Workspace& workspace, platform::Dispatch& dispatch,
                               Alerts& alerts, platform::UserDefaults& defaults,
                               PageOpener openPage, QObject* parent)
    : QObject(parent),
      engine_(&engine),
      delegate_(std::move(delegate)),
      workspace_(&workspace),
      dispatch_(&dispatch),
      alerts_(&alerts),
      defaults_(&defaults),
      openPage_(openPage ? std::move(openPage) : PageOpener([](const QUrl& url) {
          return QDesktopServices::openUrl(url);
      })) {
    connect(engine_, &platform::UpdateEngine::canCheckForUpdatesChanged, this,
            &UpdaterService::canCheckForUpdatesChanged);
    // Never inside the engine's own handler: an alert runs a nested event loop.
    connect(engine_, &platform::UpdateEngine::checkFinished, this,
            [this](const UpdateCheckResult& result) {
                dispatch_->mainAsync([this, result] { tell(result); }, this);
            });
    // Both signals are connected before the engine starts, so nothing it emits while starting is
    // missed. The engine gets a plain pointer; this object keeps ownership of the delegate.
    engine_->start(delegate_.get());
    startFallbackTimer();
}

// The form without an engine, which create() gives to standalone group applications. Each call
// that needs the engine tests for it first, so the getters answer false or nothing and the rest
// return quietly.
UpdaterService::UpdaterService(QObject* parent) : QObject(parent) {}

UpdaterService::~UpdaterService() {
    // The form without an engine never starts a timer, so there may be none to cancel.
    if (fallbackTimer_) {
        fallbackTimer_->cancel();
    }
}

bool UpdaterService::canCheckForUpdates() const {
    return engine_ && engine_->canCheckForUpdates();
}

bool UpdaterService::automaticallyChecksForUpdates() const {
    return engine_ && engine_->automaticallyChecksForUpdates();
}

void UpdaterService::setAutomaticallyChecksForUpdates(bool on) {
    if (engine_) {
        engine_->setAutomaticallyChecksForUpdates(on);
    }
}

std::optional<QDateTime> UpdaterService::lastUpdateCheckDate() const {
    return engine_ ? engine_->lastUpdateCheckDate() : std::nullopt;
}

void UpdaterService::checkForUpdates() {
    if (engine_) {
        engine_->checkForUpdates();
    }
}

void UpdaterService::checkIfOverdue() {
    // The timer and the wake signal both come through here, so switching automatic checks off
    // silences both without stopping the timer.
    if (!engine_ || !engine_->automaticallyChecksForUpdates()) {
        return;
    }
    const std::optional<QDateTime> last = engine_->lastUpdateCheckDate();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A date ahead of now would hold checks back until the clock caught up.
    if (!last || !last->isValid() || *last > now || last->secsTo(now) >= scheduledInterval) {
        engine_->checkForUpdatesInBackground();
    }
}

void UpdaterService::startFallbackTimer() {
    scheduleFallbackCheck();
    // Waking asks as well as the timer, so a check that fell due during sleep need not wait for
    // the next tick.
    connect(workspace_, &platform::Workspace::didWake, this, &UpdaterService::checkIfOverdue);
}

void UpdaterService::scheduleFallbackCheck() {
    fallbackTimer_ = dispatch_->mainAfter(
        fallbackInterval,
        [this] {
            // Each run books the next one before checking, so the chain goes on whether or not a
            // check turns out to be due.
            scheduleFallbackCheck();
            checkIfOverdue();
        },
        this);
}

void UpdaterService::tell(const UpdateCheckResult& result) {
    // An alert runs a nested event loop, in which another result can arrive. That result is
    // dropped, not queued, so alerts do not stack up.
    if (telling_) {
        // The user has not answered the last one yet.
        return;
    }
    // A background result gets no parent, so its alert is not tied to the settings window.
    QWidget* parent = result.userInitiated ? SettingsWindowRegistry::shared().window() : nullptr;
    // Every case must leave the switch by break: a return from inside it would skip the reset
    // below and silence all later results.
    telling_ = true;
    switch (result.outcome) {
        case UpdateCheckResult::Outcome::UpdateAvailable:
            tellAvailable(result, parent);
            break;
        case UpdateCheckResult::Outcome::UpToDate:
            if (result.userInitiated) {
                alerts_->inform(parent, QStringLiteral("Pellora is up to date."),
                                QStringLiteral("Version %1 is the newest version available.")
                                    .arg(delegate_->versionText()));
            }
            break;
        case UpdateCheckResult::Outcome::NoFeed:
            if (result.userInitiated) {
                alerts_->inform(parent, QStringLiteral("Pellora cannot check for updates."),
                                QStringLiteral("No update feed is set for this copy of Pellora."));
            }
            break;
        case UpdateCheckResult::Outcome::Failed:
            // The engine has logged it; only someone who asked is interrupted.
            if (result.userInitiated) {
                alerts_->inform(parent, QStringLiteral("Pellora couldn't check for updates."),
                                result.error);
            }
            break;
    }
    telling_ = false;
}

void UpdaterService::tellAvailable(const UpdateCheckResult& result, QWidget* parent) {
    const platform::UpdateItem& item = result.item;
    // With "140" stored, a background check that finds "140" again stays silent and one that finds
    // "141" speaks; a check the user asked for goes on either way. With nothing stored the
    // optional is empty and equals no version.
    if (!result.userInitiated &&
        defaults_->string(QLatin1String(toldVersionKey)) == std::optional(item.version)) {
        return;
    }
    // Stored before the alert opens, so the version counts as told however the alert is answered,
    // even when the user's own check found it.
    defaults_->set(QLatin1String(toldVersionKey), item.version);

    // Only https pages are opened: a feed can name any scheme.
    QUrl page = item.pageURL;
    // The release page is preferred, and the notes page stands in when the first is missing or not
    // https.
    if (!platform::isSecureWebAddress(page)) {
        page = item.releaseNotesURL;
    }
    if (!platform::isSecureWebAddress(page)) {
        // A feed that names no page at all is normal and is not logged.
        if (!item.pageURL.isEmpty() || !item.releaseNotesURL.isEmpty()) {
            updatesLog().warning(QStringLiteral("The release page of %1 is not an https address; "
                                                "it is not offered")
                                     .arg(item.version));
        }
        // The empty URL serves as the mark for "no page": the alert then gets no button text and
        // nothing is opened after it.
        page = QUrl();
    }
    QString details = QStringLiteral("Pellora %1 is available; you have %2.")
                          .arg(versionText(item), delegate_->versionText());
    if (!item.releaseNotes.isEmpty()) {
        QString notes = item.releaseNotes;
        // The limit applies to the notes alone and the ellipsis comes on top. Notes exactly at the
        // limit stay whole; one character more and the last is replaced by the ellipsis.
        if (notes.size() > maximumNotesLength) {
            notes = notes.left(maximumNotesLength) + QChar(0x2026);
        }
        details += QStringLiteral("\n\n") + notes;
    }
    const Alerts::Answer answer =
        alerts_->inform(parent, QStringLiteral("A new version of Pellora is available."), details,
                        page.isEmpty() ? QString() : QStringLiteral("Open Release Page"));
    if (answer == Alerts::Answer::Accept && !page.isEmpty()) {
        openPage_(page);
    }
}

UpdaterService& UpdaterService::shared() {
    return ServiceContext::current().get<UpdaterService>();
}

std::unique_ptr<UpdaterService> UpdaterService::create(ServiceContext& context) {
    const platform::Bundle& bundle = context.get<platform::MainBundle>().bundle();
    // Standalone group applications return here, before the update engine is asked for, so they
    // run no checks of their own.
    if (platform::isAgentBundleIdentifier(bundle.bundleIdentifier())) {
        return std::make_unique<UpdaterService>();
    }
    platform::UserDefaults& defaults = context.get<platform::UserDefaultsCenter>().standard();
    auto delegate = std::make_unique<UpdaterDelegate>(bundle, defaults);
    // The override must be set before the delegate is handed over, because the service's
    // constructor starts the engine with it at once.
    delegate->feedURLOverride = UpdaterDelegate::feedURLOverrideFrom(QCoreApplication::arguments());
    return std::make_unique<UpdaterService>(context.get<platform::UpdateEngine>(),
                                            std::move(delegate), context.get<platform::Workspace>(),
                                            context.get<platform::Dispatch>(),
                                            context.get<Alerts>(), defaults);
}

}  // namespace pellora
