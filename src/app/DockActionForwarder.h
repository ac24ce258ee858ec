#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace pellora {

// The start a desktop action makes: `Pellora --dock-action <action> [--group <id>] [--app <id>]`
// hands the action to the running copy of this bundle as ActivateAction, starting it first
// when nobody owns its name, and ends. Runs on a QCoreApplication, before the program's own
// application and services exist.
class DockActionForwarder {
public:
    struct Request {
        QString action;
        // [group] or [group, application]; empty for an action that takes none.
        QStringList values;

        // ActivateAction's parameter.
        QVariantList parameter() const;
    };

    // Nothing when the command line has no --dock-action; a request with an empty action when
    // it has one without a usable value. Reads argv only.
    static std::optional<Request> requestFrom(int argc, char** argv);

    // The process's exit status: 0 delivered, 1 not.
    static int forward(const Request& request);

    // This process's bus name: the main program's, or a copy's from its bundle identifier.
    static QString busName();

    static constexpr int startPatienceMs = 10000;
};

}  // namespace pellora
