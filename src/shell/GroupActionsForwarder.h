#pragma once

#include <QString>

class QDBusConnection;

#include <optional>

namespace pellora {

// The command line's way to the shortcut actions, for desktop key bindings:
//   Pellora --launch-group|--quit-group|--show-group <id or name>
// It hands the action to the running program over the session bus, starting the program first
// when nobody serves it. UUID text names a group's id; any other text the first group of that
// name, ignoring case. Runs on a QCoreApplication, before the program's own application and
// services exist.
class GroupActionsForwarder {
public:
    enum class Action { Launch, Quit, Show };

    struct Request {
        Action action;
        QString option;
        // Nothing when the option came without a value.
        std::optional<QString> group;
    };

    // The action the command line asks for ("--launch-group X" or "--launch-group=X"), the
    // first one given; nothing when it asks for none. Reads argv only.
    static std::optional<Request> requestFrom(int argc, char** argv);

    // Forwards the action; prints the dialog on standard output, or the error on standard
    // error. The process's exit status: 0 done, 1 failed.
    static int forward(const Request& request);

    // Starts this process's program, detached and quiet, and waits at most `patienceMs` until it
    // owns `busName`. Whether it does.
    static bool startProgramAndWait(const QDBusConnection& bus, const QString& busName,
                                    int patienceMs);

    // How long a program started here may take to offer the actions.
    static constexpr int startPatienceMs = 10000;
};

}  // namespace pellora
