#pragma once

#include <QMetaType>
#include <QString>

#include <memory>
#include <optional>

#include <sys/types.h>

namespace pellora::platform {

// One running instance of an application, as the workspace listed it.
// Every query and request goes to the live process and its windows; a request to an instance
// that has gone does nothing and answers false.
class RunningApplication {
public:
    enum class Activation {
        FrontWindow,  // the instance's front window only
        AllWindows,   // every window of the instance, the front one last
    };

    virtual ~RunningApplication() = default;

    // The identifier of the application, when it is known.
    virtual std::optional<QString> bundleIdentifier() const = 0;
    virtual pid_t processIdentifier() const = 0;

    // True when the instance shows no window that is not minimised.
    virtual bool isHidden() const = 0;
    // True when one of the instance's windows is the active one.
    virtual bool isActive() const = 0;

    virtual bool hide() = 0;
    virtual bool unhide() = 0;
    virtual bool activate(Activation activation) = 0;
    // Asks the application to quit; it may refuse (unsaved documents).
    virtual bool terminate() = 0;
    // Ends the process at once.
    virtual bool forceTerminate() = 0;
    // Tells the application it was chosen again, as a second launch would; no answer is awaited.
    virtual void reopen() = 0;
};

using RunningApplicationPtr = std::shared_ptr<RunningApplication>;

}  // namespace pellora::platform

Q_DECLARE_METATYPE(pellora::platform::RunningApplicationPtr)
