#pragma once

#include "platform/PropertyList.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace pellora {
class ServiceContext;
}

namespace pellora::platform {

class Dispatch;

// Where the values of a defaults domain are kept. Shared by every process of the user:
// load() sees what another process stored, and store() keeps the keys others stored meanwhile.
class DefaultsStorage {
public:
    // Keys to set, or to remove where the value is empty.
    using Changes = std::map<QString, std::optional<PropertyList>>;

    virtual ~DefaultsStorage() = default;

    // Whether the domain can be used at all (its folder and file can be made and written).
    virtual bool open(const QString& domain) = 0;
    // The domain's stored values as they are now; empty when nothing is stored. A snapshot: it
    // never changes, and is shared until the stored values change.
    virtual std::shared_ptr<const PropertyList::Dictionary> load(const QString& domain) = 0;
    // Applies every change at once, keeping every other stored key. False when nothing could be
    // stored (the stored values are then unchanged).
    virtual bool store(const QString& domain, const Changes& changes) = 0;
    bool store(const QString& domain, const QString& key,
               const std::optional<PropertyList>& value) {
        return store(domain, Changes{{key, value}});
    }
    // Whether `value` can be kept at all; a storage that writes text may refuse some.
    virtual bool accepts(const PropertyList& value, QString* error = nullptr) const;
    // Waits until what was stored so far is where every process sees it. False when some of it
    // could not be written (it is tried again on the next store or synchronize()).
    virtual bool synchronize();

    static std::unique_ptr<DefaultsStorage> create(ServiceContext& context);
};

// One defaults domain: the process's standard domain or a named suite. Reads look at the stored
// value first, then at the values registered in this process (which are never stored).
class UserDefaults {
public:
    UserDefaults(QString domain, DefaultsStorage& storage, std::function<void()> didWrite);

    const QString& domain() const { return domain_; }

    void registerDefaults(const PropertyList::Dictionary& values);

    // The stored value, else the registered one, else nothing.
    std::optional<PropertyList> object(const QString& key) const;
    // True for a true Boolean, a non-zero number, or the text "YES", "true" or "1" in any case;
    // false when absent or anything else.
    bool boolean(const QString& key) const;
    // An integer; a real truncated toward zero and held to the 64-bit range (NaN gives 0); a
    // Boolean as 0 or 1; text that is a whole decimal number (held to the range). 0 otherwise.
    std::int64_t integer(const QString& key) const;
    // Only when the value is text.
    std::optional<QString> string(const QString& key) const;
    // Only when the value is data.
    std::optional<QByteArray> data(const QString& key) const;

    // Both change the value at once for every reader in this process, and are announced (see
    // UserDefaultsCenter); the storage may write it later. A value the storage cannot keep
    // (text XML cannot carry) is logged and not stored.
    void set(const QString& key, const PropertyList& value);
    void removeObject(const QString& key);
    // Waits for the pending writes of the process's defaults; false when some did not land.
    bool synchronize();

    // The process's standard domain, and a named suite (nullptr when it cannot be opened).
    static UserDefaults& standard();
    static std::shared_ptr<UserDefaults> suite(const QString& name);

private:
    QString domain_;
    DefaultsStorage& storage_;
    std::function<void()> didWrite_;
    mutable std::mutex registeredMutex_;
    PropertyList::Dictionary registered_;
};

class DeferredDefaultsStorage;

// The process's defaults: the standard domain, the suites opened so far, and the change notice.
// A change is seen at once in this process and written to the storage in the background, on
// the turn after it was made (several changes of one turn in one write); before quitting, when
// the center goes, and on synchronize() it is written at once.
class UserDefaultsCenter : public QObject {
    Q_OBJECT
public:
    // `standardDomain` is named after the process's bundle identifier.
    UserDefaultsCenter(std::unique_ptr<DefaultsStorage> storage, Dispatch& dispatch,
                       const QString& standardDomain);
    ~UserDefaultsCenter() override;

    // Waits until every change made so far is written; false when some could not be (they stay
    // pending and are tried again with the next write).
    bool synchronize();

    UserDefaults& standard() { return *standard_; }
    // The same object for the same name, for the life of the process; nullptr when the name is
    // not a usable domain name or the storage cannot open it.
    std::shared_ptr<UserDefaults> suite(const QString& name);

    // Name of the standard domain of a process without a bundle identifier.
    static QString unbundledDomainName();
    // Whether a domain name can name its file: not empty, no "/" or NUL, not starting with ".",
    // at most 200 bytes in UTF-8.
    static bool isUsableDomainName(const QString& name);

    static UserDefaultsCenter& shared();
    static std::unique_ptr<UserDefaultsCenter> create(ServiceContext& context);

Q_SIGNALS:
    // Once after every set or remove in any domain of this process, on the main thread, on a
    // later turn of the event loop. Other processes' writes are not announced.
    void didChange();

private:
    void announceChange();
    void synchronizeBeforeTheEnd();

    std::shared_ptr<DeferredDefaultsStorage> storage_;
    Dispatch& dispatch_;
    std::unique_ptr<UserDefaults> standard_;
    std::mutex suitesMutex_;
    std::map<QString, std::shared_ptr<UserDefaults>> suites_;
};

}  // namespace pellora::platform
