/*
 * Observes and controls one launched application through its processes and its windows.
 * `windows()` narrows the window control's list to this application's processes, and the calls
 * that hide, show, activate or politely quit it build on that list. Quitting asks the windows to
 * close where there are any and signals the processes otherwise. `reopen` instead sends a message
 * over the session bus and returns before any answer. Only the identity and the window control
 * pointer are held, so each answer reflects the moment of the call.
 */
#include "platform/linux/LinuxRunningApplication.h"

#include "platform/linux/DBusNameForBundleIdentifier.h"
#include "platform/linux/ProcessHandle.h"
#include "platform/linux/ProcessTable.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <algorithm>
#include <csignal>

namespace pellora::platform {

LinuxRunningApplication::LinuxRunningApplication(Identity identity, WindowControl* windows)
    : identity_(std::move(identity)), windowControl_(windows) {
    if (identity_.processes.empty()) {
        // Without an entry here `windows()` would match nothing, so a lone leader is listed as its
        // own process.
        identity_.processes.push_back(identity_.pid);
    }
}

bool LinuxRunningApplication::leaderIsRunning() const {
    // Pids are reused, so the number alone could mean a stranger: if pid 4000 was recorded with
    // start time 500 and now shows 900, the leader is gone.
    return ProcessTable::startTime(identity_.pid) == identity_.startTime;
}

bool LinuxRunningApplication::isRunning() const {
    // The launch counts as running while the leader or any inheritor lives, each checked against
    // its own start time.
    return leaderIsRunning() ||
           std::any_of(identity_.inheritors.begin(), identity_.inheritors.end(),
                       [](const auto& p) { return ProcessTable::startTime(p.first) == p.second; });
}

bool LinuxRunningApplication::signalLaunch(int signalNumber) const {
    bool sent = ProcessHandle(identity_.pid, identity_.startTime).sendSignal(signalNumber);
    for (const auto& [pid, startTime] : identity_.inheritors) {
        // The call stands left of `||` so that every inheritor is signalled even after one
        // success. The result is true if at least one signal was sent.
        sent = ProcessHandle(pid, startTime).sendSignal(signalNumber) || sent;
    }
    return sent;
}

std::vector<WindowControl::WindowInfo> LinuxRunningApplication::windows() const {
    std::vector<WindowControl::WindowInfo> result;
    // An empty list also covers a missing window control, so code that found a window here may use
    // `windowControl_` without testing it.
    if (!windowControl_ || !isRunning()) {
        return result;
    }
    for (WindowControl::WindowInfo& window : windowControl_->windows()) {
        // The order of the full list is kept, and `activate` relies on it running from bottom to
        // top.
        if (std::find(identity_.processes.begin(), identity_.processes.end(), window.pid) !=
            identity_.processes.end()) {
            result.push_back(std::move(window));
        }
    }
    return result;
}

bool LinuxRunningApplication::isHidden() const {
    const auto list = windows();
    // An empty list gives true, so an application without windows, or one whose windows cannot be
    // seen, counts as hidden.
    return std::none_of(list.begin(), list.end(), [](const auto& w) { return !w.minimized; });
}

bool LinuxRunningApplication::hasMinimizedWindows() const {
    const auto list = windows();
    return std::any_of(list.begin(), list.end(), [](const auto& w) { return w.minimized; });
}

bool LinuxRunningApplication::isActive() const {
    if (!windowControl_) {
        return false;
    }
    const std::optional<WindowControl::Window> active = windowControl_->activeWindow();
    if (!active) {
        return false;
    }
    const auto list = windows();
    return std::any_of(list.begin(), list.end(),
                       [&](const auto& w) { return w.window == *active; });
}

bool LinuxRunningApplication::hide() {
    bool sent = false;
    for (const auto& window : windows()) {
        if (!window.minimized) {
            // The request stands left of `||`, so the remaining windows are still asked after the
            // first success; `unhide` and `terminate` do the same.
            sent = windowControl_->minimize(window.window) || sent;
        }
    }
    return sent;
}

bool LinuxRunningApplication::unhide() {
    bool sent = false;
    for (const auto& window : windows()) {
        if (window.minimized) {
            sent = windowControl_->unminimize(window.window) || sent;
        }
    }
    return sent;
}

bool LinuxRunningApplication::activate(Activation activation) {
    const auto list = windows();
    if (list.empty()) {
        return false;
    }
    // The front window: the topmost one that is not minimised, else the topmost one.
    auto front =
        std::find_if(list.rbegin(), list.rend(), [](const auto& w) { return !w.minimized; });
    // With A, B and a minimised C from bottom to top, the target is B; if all three are minimised,
    // it is C.
    const WindowControl::Window target = front != list.rend() ? front->window : list.back().window;
    if (activation == Activation::AllWindows) {
        // Raised from bottom to top, which keeps their order among themselves. The target is left
        // out because it is activated last, and minimised windows stay as they are.
        for (const auto& window : list) {
            if (!window.minimized && window.window != target) {
                windowControl_->raise(window.window);
            }
        }
    }
    return windowControl_->activate(target);
}

bool LinuxRunningApplication::terminate() {
    if (!isRunning()) {
        return false;
    }
    // Without window control its windows cannot be seen, so it cannot be told apart from a
    // windowless process; SIGTERM could end it without letting it ask about unsaved work.
    if (!windowControl_ || !windowControl_->available()) {
        return false;
    }
    const auto list = windows();
    if (!list.empty()) {
        // A polite quit closes the windows, so the application can ask about unsaved work.
        bool sent = false;
        for (const auto& window : list) {
            sent = windowControl_->close(window.window) || sent;
        }
        // True means that a close request was sent, not that the application has ended; it may
        // still ask the user or refuse.
        return sent;
    }
    // A launcher script would end and leave its program running: what inherited the launch is
    // asked too.
    return signalLaunch(SIGTERM);
}

bool LinuxRunningApplication::forceTerminate() {
    // SIGKILL cannot be caught, so unsaved work is lost. No window is consulted, and this works
    // without window control.
    return signalLaunch(SIGKILL);
}

// For example `org.example.App` gives `/org/example/App`.
QString LinuxRunningApplication::applicationObjectPath(const QString& busName) {
    QString path = QLatin1Char('/') + busName;
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    return path;
}

void LinuxRunningApplication::reopen() {
    if (identity_.pid <= 0 || !identity_.bundleIdentifier) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    // Some identifiers have no bus name, and then there is nobody to ask.
    const std::optional<QString> busName = dbusNameForBundleIdentifier(*identity_.bundleIdentifier);
    if (!busName) {
        return;
    }
    // Asked without waiting for the answer; the instance may be gone by the time it comes.
    const QString name = *busName;
    QDBusMessage question = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    question << name;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(question));
    // The handler holds copies of the connection and the name instead of `this`, and the watcher
    // is its own context, so the answer can be handled after this object is gone. The watcher has
    // no parent and deletes itself.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [bus, name](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         const QDBusPendingReply<bool> owned = *finished;
                         if (owned.isError() || !owned.value()) {
                             return;
                         }
                         QDBusMessage message = QDBusMessage::createMethodCall(
                             name, applicationObjectPath(name),
                             QStringLiteral("org.freedesktop.Application"),
                             QStringLiteral("Activate"));
                         // The owner may quit between the answer and this message; without the
                         // flag the bus could then start a new instance.
                         message.setAutoStartService(false);
                         // Activate takes one argument, a map of platform data, which is empty
                         // here.
                         message << QVariantMap();
                         // No reply is asked for; whatever goes wrong is dropped.
                         bus.send(message);
                     });
}

}  // namespace pellora::platform
