#pragma once

#include <QString>

#include <memory>

namespace pellora {
class ServiceContext;
}

namespace pellora::platform {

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
};

// The desktop's record of installed applications, by bundle identifier.
class ApplicationRegistry {
public:
    virtual ~ApplicationRegistry() = default;

    // Adds or replaces the application's record. False, with `error` when given, when it could
    // not be written.
    virtual bool registerApplication(const ApplicationRegistration& registration,
                                     QString* error = nullptr) = 0;
    // Removes the record, if there is one.
    virtual void unregisterApplication(const QString& bundleIdentifier) = 0;

    static ApplicationRegistry& shared();
    static std::unique_ptr<ApplicationRegistry> create(ServiceContext& context);
};

}  // namespace pellora::platform
