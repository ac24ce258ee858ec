/*
 * Runs one update check at a time and reports its outcome through `checkFinished`. A check needs a
 * delegate from `start` and no reply in flight; it picks the feed address, ends early with a
 * result where no request can be made, and otherwise lets the reply's signals fill `body_` up to a
 * size limit. When the reply ends it is turned into a result, the date of a successful check is
 * stored in the user defaults, and the result goes out. An early result is emitted before the call
 * returns, a fetched one later from the event loop.
 */
#include "platform/linux/FeedCheckEngine.h"

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/ServiceContext.h"
#include "platform/UserDefaults.h"
#include "platform/linux/UpdateFeed.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace pellora::platform {

namespace {

const Log& updatesLog() {
    static const Log instance(QStringLiteral("com.ostrel.pellora"), QStringLiteral("updates"));
    return instance;
}

// A missing key and a value that is not text both give an empty string, so callers need to test
// for one case.
QString bundleText(const Bundle& bundle, const char* key) {
    const std::optional<PropertyList> value = bundle.object(QLatin1String(key));
    return value ? value->toString().value_or(QString()) : QString();
}

UpdateCheckResult failure(const QString& error) {
    UpdateCheckResult result;
    result.outcome = UpdateCheckResult::Outcome::Failed;
    result.error = error;
    return result;
}

}  // namespace

FeedCheckEngine::FeedCheckEngine(UserDefaults& defaults, Configuration configuration,
                                 QObject* parent)
    : defaults_(defaults), configuration_(std::move(configuration)) {
    setParent(parent);
    // A feed has no use for cookies kept between checks.
    network_.setCookieJar(nullptr);
}

FeedCheckEngine::~FeedCheckEngine() {
    if (reply_) {
        // Disconnected first, because abort() emits finished() at once and would run
        // `replyFinished` on an object being destroyed.
        reply_->disconnect(this);
        reply_->abort();
    }
}

void FeedCheckEngine::start(UpdateEngineDelegate* delegate) {
    // Compared before and after, so replacing one delegate by another emits nothing.
    const bool could = canCheckForUpdates();
    delegate_ = delegate;
    if (canCheckForUpdates() != could) {
        Q_EMIT canCheckForUpdatesChanged(canCheckForUpdates());
    }
}

bool FeedCheckEngine::automaticallyChecksForUpdates() const {
    // Only a stored false turns them off.
    const std::optional<PropertyList> value = defaults_.object(QLatin1String(automaticChecksKey));
    return !(value && value->toBoolean() == false);
}

void FeedCheckEngine::setAutomaticallyChecksForUpdates(bool on) {
    defaults_.set(QLatin1String(automaticChecksKey), on);
}

std::optional<QDateTime> FeedCheckEngine::lastUpdateCheckDate() const {
    const std::optional<PropertyList> value = defaults_.object(QLatin1String(lastCheckDateKey));
    return value ? value->toDate() : std::nullopt;
}

bool FeedCheckEngine::canCheckForUpdates() const {
    return delegate_ != nullptr && !reply_;
}

void FeedCheckEngine::check(bool userInitiated) {
    // A call during a running check is dropped without a result of its own. The flag is set after
    // this test so that the running check keeps its own value.
    if (!canCheckForUpdates()) {
        return;
    }
    userInitiated_ = userInitiated;
    std::optional<QUrl> feed = delegate_->effectiveFeedURL();
    // The delegate's address comes first and the bundle's is the fallback. Strict parsing leaves a
    // malformed address invalid instead of repairing it, and the refusal below then shows the
    // parse error in place of the address.
    if (!feed && !configuration_.bundleFeedURL.isEmpty()) {
        feed = QUrl(configuration_.bundleFeedURL, QUrl::StrictMode);
    }
    if (!feed) {
        UpdateCheckResult result;
        result.outcome = UpdateCheckResult::Outcome::NoFeed;
        finish(result);
        return;
    }
    if (!isSecureWebAddress(*feed)) {
        // The display form leaves out a password held in the address, which would otherwise reach
        // the log and the message.
        const QString shown = feed->isValid() ? feed->toDisplayString() : feed->errorString();
        updatesLog().warning(
            QStringLiteral("Refusing the update feed \"%1\": only https addresses are read")
                .arg(shown));
        finish(failure(QStringLiteral("The update feed address \"%1\" is not a secure (https) "
                                      "address, so it was not read.")
                           .arg(shown)));
        return;
    }
    // Tested before the request, since a fetched feed would be of no use without a version to
    // compare.
    if (!UpdateFeed::isVersion(configuration_.ownVersion)) {
        finish(failure(QStringLiteral("This copy of Pellora has no build number to compare.")));
        return;
    }

    // Starts from the items already in the address, so `?a=1` with a parameter b of 2 becomes
    // `?a=1&b=2`.
    QUrlQuery query(*feed);
    for (const FeedParameter& parameter : delegate_->anonymousStatisticsParameters()) {
        query.addQueryItem(parameter.key, parameter.value);
    }
    feed->setQuery(query);

    QNetworkRequest request(*feed);
    request.setSslConfiguration(configuration_.tls ? *configuration_.tls
                                                   : QSslConfiguration::defaultConfiguration());
    // A redirect from https to http ends the reply with InsecureRedirectError, which `resultOf`
    // gives its own message.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    // This limits the time without any transferred bytes, not the length of the whole check.
    request.setTransferTimeout(static_cast<int>(configuration_.transferTimeout.count()));
    // A cached answer could hide a new release, so the cache is neither read nor filled.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (!configuration_.userAgent.isEmpty()) {
        request.setHeader(QNetworkRequest::UserAgentHeader, configuration_.userAgent);
    }

    // An oversized feed leaves `tooLarge_` set, and without this reset the next check would fail
    // too.
    body_.clear();
    tooLarge_ = false;
    reply_ = network_.get(request);
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        // Stops before the body arrives if the server declares its length: 1048576 bytes pass,
        // 1048577 do not. Without the header, `readSome` does the counting. The flag is set before
        // the abort because abort() runs `replyFinished` at once, which also clears `reply_`.
        if (length.isValid() && length.toLongLong() > maximumFeedSize) {
            tooLarge_ = true;
            reply_->abort();
        }
    });
    connect(reply_, &QNetworkReply::readyRead, this, &FeedCheckEngine::readSome);
    connect(reply_, &QNetworkReply::finished, this, &FeedCheckEngine::replyFinished);
    Q_EMIT canCheckForUpdatesChanged(false);
}

void FeedCheckEngine::readSome() {
    if (!reply_ || tooLarge_ || !reply_->isOpen()) {
        return;
    }
    // Counted before reading, so `body_` stays within the limit: 1000000 bytes held and 50000
    // waiting make 1050000, more than 1048576.
    if (body_.size() + reply_->bytesAvailable() > maximumFeedSize) {
        tooLarge_ = true;
        reply_->abort();
        return;
    }
    body_.append(reply_->readAll());
}

void FeedCheckEngine::replyFinished() {
    QNetworkReply* reply = reply_;
    if (!reply) {
        return;
    }
    // Picks up bytes that came after the last readyRead.
    readSome();
    UpdateCheckResult result = resultOf(*reply);
    // Cleared after `resultOf` has used the body and before the signals below, so that listeners
    // see the engine ready for another check. The reply is still emitting its signal, hence the
    // deferred deletion.
    reply_ = nullptr;
    reply->deleteLater();
    body_.clear();
    // A failed check leaves the date of the last successful one in place.
    const bool read = result.outcome == UpdateCheckResult::Outcome::UpdateAvailable ||
                      result.outcome == UpdateCheckResult::Outcome::UpToDate;
    if (read) {
        defaults_.set(QLatin1String(lastCheckDateKey), QDateTime::currentDateTimeUtc());
    } else {
        updatesLog().warning(QStringLiteral("Update check failed: %1").arg(result.error));
    }
    Q_EMIT canCheckForUpdatesChanged(canCheckForUpdates());
    finish(std::move(result));
}

UpdateCheckResult FeedCheckEngine::resultOf(QNetworkReply& reply) {
    // Tested first, because our own abort also ends in OperationCanceledError and would be
    // reported as a timeout.
    if (tooLarge_) {
        return failure(QStringLiteral("The update feed is larger than 1 MiB, so it was not read."));
    }
    if (reply.error() == QNetworkReply::OperationCanceledError) {
        // The transfer timeout ends a reply this way.
        return failure(QStringLiteral("The update server did not answer within %1 seconds.")
                           .arg(configuration_.transferTimeout.count() / 1000.0));
    }
    if (reply.error() == QNetworkReply::InsecureRedirectError) {
        return failure(
            QStringLiteral("The update server redirected the check to an address that "
                           "is not https, so it was not followed."));
    }
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status means the server did answer, as in "404 Not Found". An unknown host or a refused
    // connection has none and falls to the next branch.
    if (reply.error() != QNetworkReply::NoError && status.isValid()) {
        // Qt's own words would carry the address, parameters and all.
        return failure(
            QStringLiteral("The update server answered %1 %2.")
                .arg(status.toInt())
                .arg(reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
    }
    if (reply.error() != QNetworkReply::NoError) {
        return failure(
            QStringLiteral("The update feed could not be fetched: %1").arg(reply.errorString()));
    }
    QString error;
    const std::optional<UpdateFeed> feed = UpdateFeed::parse(body_, &error);
    if (!feed) {
        return failure(error);
    }
    const std::optional<UpdateItem> newest = feed->newest(configuration_.systemVersion);
    UpdateCheckResult result;
    result.outcome = UpdateCheckResult::Outcome::UpToDate;
    // No suitable release, an equal version and an older one all count as up to date: 120 against
    // our own 120 compares as 0.
    if (newest && UpdateFeed::compareVersions(newest->version, configuration_.ownVersion) > 0) {
        result.outcome = UpdateCheckResult::Outcome::UpdateAvailable;
        result.item = *newest;
    }
    return result;
}

void FeedCheckEngine::finish(UpdateCheckResult result) {
    result.userInitiated = userInitiated_;
    Q_EMIT checkFinished(result);
}

std::unique_ptr<UpdateEngine> UpdateEngine::create(ServiceContext& context) {
    const Bundle& bundle = context.get<MainBundle>().bundle();
    FeedCheckEngine::Configuration configuration;
    // A value of blanks becomes empty and so counts as no address.
    configuration.bundleFeedURL = bundleText(bundle, "PLUpdateFeedURL").trimmed();
    configuration.ownVersion = bundleText(bundle, "CFBundleVersion");
    const QString shortVersion = bundleText(bundle, "CFBundleShortVersionString");
    configuration.userAgent = QStringLiteral("Pellora/%1")
                                  .arg(shortVersion.isEmpty() ? QStringLiteral("?") : shortVersion);
    // The engine keeps a reference to these defaults, so they must outlive it.
    return std::make_unique<FeedCheckEngine>(context.get<UserDefaultsCenter>().standard(),
                                             std::move(configuration));
}

}  // namespace pellora::platform
