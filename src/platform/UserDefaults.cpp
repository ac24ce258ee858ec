/*
 * Looks settings up by key in a domain's stored values, then in its registered ones, and converts
 * what it finds to the type asked for. Writes go to the storage and then run a callback, through
 * which the center queues a main-thread turn that starts the background write and emits
 * didChange(). One deferred storage serves the standard domain and every suite. The center
 * synchronizes it when the application quits or is destroyed, and once more in its own destructor.
 */
#include "platform/UserDefaults.h"

#include "platform/Bundle.h"
#include "platform/DecimalInteger.h"
#include "platform/DeferredDefaultsStorage.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/ServiceContext.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>

namespace pellora::platform {

namespace {

const Log& defaultsLog() {
    static const Log instance(QStringLiteral("com.ostrel.pellora"), QStringLiteral("defaults"));
    return instance;
}

// The longest domain name, in UTF-8 bytes: the file name adds ".plist" and a suffix of up to
// ".unreadable-YYYYMMDDTHHMMSSZ-NN", and must stay within the usual 255.
constexpr qsizetype kMaximumDomainNameBytes = 200;

// Converting a double outside the integer's range is undefined, so NaN and both limits are dealt
// with before the cast: 1e19 gives the maximum, -2.9 gives -2.
std::int64_t clampedToInt64(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // 2^63 is exactly representable; every double below it truncates into range.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (value >= kTwoTo63) {
        return std::numeric_limits<std::int64_t>::max();
    }
    // -2^63 is itself the minimum, so including it here changes nothing.
    if (value <= -kTwoTo63) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);  // truncates toward zero
}

// Optional sign and decimal digits, nothing else; out-of-range values are held to the range.
}  // namespace

bool DefaultsStorage::accepts(const PropertyList&, QString*) const {
    return true;
}

bool DefaultsStorage::synchronize() {
    return true;
}

// `storage` is kept by reference and must outlive this object. `didWrite` must hold a callable,
// since each write calls it unchecked.
UserDefaults::UserDefaults(QString domain, DefaultsStorage& storage, std::function<void()> didWrite)
    : domain_(std::move(domain)), storage_(storage), didWrite_(std::move(didWrite)) {}

// Merges into what was registered before: a repeated key takes the new value, other keys stay.
// Nothing is stored and no change is announced.
void UserDefaults::registerDefaults(const PropertyList::Dictionary& values) {
    std::lock_guard lock(registeredMutex_);
    for (const auto& [key, value] : values) {
        registered_[key] = value;
    }
}

// A stored value hides the registered one even when its kind is not what the caller wants. The
// local shared pointer keeps the loaded dictionary alive until the value is copied out.
std::optional<PropertyList> UserDefaults::object(const QString& key) const {
    const std::shared_ptr<const PropertyList::Dictionary> stored = storage_.load(domain_);
    if (const auto found = stored->find(key); found != stored->end()) {
        return found->second;
    }
    std::lock_guard lock(registeredMutex_);
    if (const auto found = registered_.find(key); found != registered_.end()) {
        return found->second;
    }
    return std::nullopt;
}

bool UserDefaults::boolean(const QString& key) const {
    const std::optional<PropertyList> value = object(key);
    if (!value) {
        return false;
    }
    switch (value->kind()) {
        case PropertyList::Kind::Boolean:
            return *value->toBoolean();
        case PropertyList::Kind::Integer:
            return *value->toInteger() != 0;
        case PropertyList::Kind::Real:
            return *value->toReal() != 0.0;
        // "yes" and "TRUE" count as true; "2", " 1" and "on" do not.
        case PropertyList::Kind::String: {
            const QString text = *value->toString();
            return text.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0 ||
                   text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                   text == QLatin1String("1");
        }
        // Dates, data, arrays and dictionaries read as false; the registered value is not tried in
        // their place.
        default:
            return false;
    }
}

std::int64_t UserDefaults::integer(const QString& key) const {
    const std::optional<PropertyList> value = object(key);
    if (!value) {
        return 0;
    }
    switch (value->kind()) {
        case PropertyList::Kind::Integer:
            return *value->toInteger();
        case PropertyList::Kind::Real:
            return clampedToInt64(*value->toReal());
        case PropertyList::Kind::Boolean:
            return *value->toBoolean() ? 1 : 0;
        case PropertyList::Kind::String:
            // Text that does not parse counts as 0.
            return parseDecimalInteger(*value->toString(), OnOverflow::Saturate).value_or(0);
        default:
            return 0;
    }
}

// Converts nothing, unlike boolean() and integer(): a stored integer 5 gives no string.
std::optional<QString> UserDefaults::string(const QString& key) const {
    const std::optional<PropertyList> value = object(key);
    return value ? value->toString() : std::nullopt;
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const {
    const std::optional<PropertyList> value = object(key);
    return value ? value->toData() : std::nullopt;
}

// The callback runs even when the store fails, so a change notice does not prove that the value
// was kept.
void UserDefaults::set(const QString& key, const PropertyList& value) {
    if (!storage_.store(domain_, key, value)) {
        defaultsLog().warning(QStringLiteral("Could not store \"%1\" in %2").arg(key, domain_));
    }
    didWrite_();
}

void UserDefaults::removeObject(const QString& key) {
    // An empty optional stands for removal. A registered value for the key shows through again
    // afterwards.
    if (!storage_.store(domain_, key, std::nullopt)) {
        defaultsLog().warning(QStringLiteral("Could not remove \"%1\" from %2").arg(key, domain_));
    }
    didWrite_();
}

bool UserDefaults::synchronize() {
    // Covers the whole storage, not this domain alone.
    return storage_.synchronize();
}

UserDefaults& UserDefaults::standard() {
    return UserDefaultsCenter::shared().standard();
}

std::shared_ptr<UserDefaults> UserDefaults::suite(const QString& name) {
    return UserDefaultsCenter::shared().suite(name);
}

UserDefaultsCenter::UserDefaultsCenter(std::unique_ptr<DefaultsStorage> storage, Dispatch& dispatch,
                                       const QString& standardDomain)
    : storage_(std::make_shared<DeferredDefaultsStorage>(std::move(storage))),
      dispatch_(dispatch),
      standard_(
          std::make_unique<UserDefaults>(standardDomain, *storage_, [this] { announceChange(); })) {
    // Before quitting, and when a program ends without running its event loop to the end.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Passing `this` as context ends both connections with the center, so neither lambda can
        // run on a destroyed one.
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { synchronizeBeforeTheEnd(); });
        connect(app, &QObject::destroyed, this, [this] { synchronizeBeforeTheEnd(); });
    }
}

// Also serves a center that goes before the application or was made without one. Suites still held
// by callers refer to this center's storage and callback, so they must not be used afterwards.
UserDefaultsCenter::~UserDefaultsCenter() {
    synchronizeBeforeTheEnd();
}

void UserDefaultsCenter::synchronizeBeforeTheEnd() {
    if (!synchronize()) {
        defaultsLog().error(QStringLiteral("Some defaults could not be written"));
    }
}

bool UserDefaultsCenter::synchronize() {
    return storage_->synchronize();
}

std::shared_ptr<UserDefaults> UserDefaultsCenter::suite(const QString& name) {
    if (!isUsableDomainName(name)) {
        defaultsLog().warning(QStringLiteral("\"%1\" cannot name a defaults suite").arg(name));
        return nullptr;
    }
    // Held across the open and the insertion, so two threads asking for one name get the same
    // object.
    std::lock_guard lock(suitesMutex_);
    if (const auto found = suites_.find(name); found != suites_.end()) {
        return found->second;
    }
    // A failed open is not remembered; the next request for the name tries again.
    if (!storage_->open(name)) {
        defaultsLog().warning(QStringLiteral("The defaults suite %1 cannot be opened").arg(name));
        return nullptr;
    }
    // Registered values belong to each object: a suite named like the standard domain shares its
    // stored values but not its registered ones.
    auto suite = std::make_shared<UserDefaults>(name, *storage_, [this] { announceChange(); });
    suites_.emplace(name, suite);
    return suite;
}

QString UserDefaultsCenter::unbundledDomainName() {
    return QStringLiteral("pellora.unbundled");
}

// Keeps the name a single, visible path component, which also rules out "." and "..". Length
// counts in UTF-8 bytes: 150 letters "é" take 300 and are refused.
bool UserDefaultsCenter::isUsableDomainName(const QString& name) {
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) &&
           name.toUtf8().size() <= kMaximumDomainNameBytes;
}

// Notices are not merged here: three writes in one turn queue three, and each emits didChange().
void UserDefaultsCenter::announceChange() {
    // Owned by this center: once it is gone, a pending notice is dropped (its change was written
    // when the center went). By the time it runs, the turn that made the change is over, so the
    // write takes every change of that turn.
    dispatch_.mainAsync(
        [this] {
            DeferredDefaultsStorage::writeInBackground(storage_, dispatch_);
            Q_EMIT didChange();
        },
        this);
}

UserDefaultsCenter& UserDefaultsCenter::shared() {
    return ServiceContext::current().get<UserDefaultsCenter>();
}

std::unique_ptr<UserDefaultsCenter> UserDefaultsCenter::create(ServiceContext& context) {
    // Stays in use when the bundle has no identifier or one that cannot name a domain.
    QString domain = unbundledDomainName();
    if (const std::optional<QString> identifier =
            context.get<MainBundle>().bundle().bundleIdentifier()) {
        if (isUsableDomainName(*identifier)) {
            domain = *identifier;
        } else {
            defaultsLog().warning(
                QStringLiteral("The bundle identifier \"%1\" cannot name a defaults "
                               "domain; using %2")
                    .arg(*identifier, domain));
        }
    }
    // The services taken from the context here are stored in it before the center is, and clearing
    // goes newest first, so the dispatcher is still there for the center's last synchronize.
    return std::make_unique<UserDefaultsCenter>(DefaultsStorage::create(context),
                                                context.get<Dispatch>(), domain);
}

}  // namespace pellora::platform
