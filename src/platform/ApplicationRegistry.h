#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace pellora {
class ServiceContext;
}

namespace pellora::platform {

// One extra entry of the application's menu in launchers and docks: the program run again
// with `arguments` after its own path.
struct ApplicationAction {
    // Letters, digits and "-" only.
    QString identifier;
    // Any text (escaped where the format needs it).
    QString name;
    QStringList arguments;

    bool operator==(const ApplicationAction&) const = default;
};

// What the desktop is told about an application we installed ourselves, so that its menus and
// launchers offer it.
struct ApplicationRegistration {
    QString bundleIdentifier;
    // The name shown; any text (it is escaped where the format needs it).
    QString name;
    // The absolute path of the program the entry starts, with no arguments.
    QString executablePath;
    // The absolute path of its icon image, or empty.
    QString iconPath;
    // In menu order.
    QList<ApplicationAction> actions = {};

    bool operator==(const ApplicationRegistration&) const = default;
};

// The desktop's record of installed applications, by bundle identifier.
class ApplicationRegistry {
public:
    virtual ~ApplicationRegistry() = default;

    // Adds or replaces the application's record. False, with `error` when given, when it could
    // not be written.
    virtual bool registerApplication(const ApplicationRegistration& registration,
                                     QString* error = nullptr) = 0;
    // Whether the record on file is exactly this one (so writing it again would change
    // nothing).
    virtual bool isRegistered(const ApplicationRegistration& registration) const {
        (void)registration;
        return false;
    }
    // Removes the record, if there is one.
    virtual void unregisterApplication(const QString& bundleIdentifier) = 0;

    static ApplicationRegistry& shared();
    static std::unique_ptr<ApplicationRegistry> create(ServiceContext& context);
};

}  // namespace pellora::platform
