/*
 * Turns a command-line option into one D-Bus call to the running program. requestFrom parses the
 * arguments without touching the bus; forward then makes sure the bus name is owned, starting the
 * program if need be, resolves the group text to an id, calls the method and prints the outcome.
 * Each step blocks, and the first failure ends the run with a message and status 1.
 */
#include "shell/GroupActionsForwarder.h"

#include "platform/Bundle.h"
#include "shell/GroupActionsService.h"
#include "store/UuidText.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <array>
#include <cstdio>
#include <cstring>

namespace pellora {

namespace {

using Action = GroupActionsForwarder::Action;

// One row ties an option to its action and to the D-Bus method that carries it out. The parser and
// the caller both read this table, so a new action needs its row here.
struct Option {
    const char* name;
    Action action;
    QLatin1String method;
};

const std::array<Option, 3> options{{
    {"--launch-group", Action::Launch, QLatin1String("LaunchGroup")},
    {"--quit-group", Action::Quit, QLatin1String("QuitGroup")},
    {"--show-group", Action::Show, QLatin1String("ShowGroup")},
}};

const Option& optionFor(Action action) {
    for (const Option& option : options) {
        if (option.action == action) {
            return option;
        }
    }
    // Not reached while each Action has a row. An action without one would be sent as LaunchGroup.
    return options.front();
}

// Texts from the groups file or the command line reach a terminal: control characters are shown
// as U+FFFD, so a name cannot move the cursor, clear the screen or fake a further line.
void print(std::FILE* stream, const QString& text) {
    QString shown = text;
    for (QChar& c : shown) {
        if (c.category() == QChar::Other_Control) {
            c = QChar::ReplacementCharacter;
        }
    }
    // The newline is added after the replacement, since it is a control character itself and would
    // become U+FFFD.
    const QByteArray bytes = shown.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

int fail(const QString& text) {
    print(stderr, text);
    return 1;
}

// Needs a connected bus, because interface() is null without one; forward checks that first. A
// query that fails counts as not owned.
bool isOwned(const QDBusConnection& bus, const QString& name) {
    const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(name);
    return owned.isValid() && owned.value();
}

bool isServed(const QDBusConnection& bus) {
    return isOwned(bus, QString(GroupActionsService::busName));
}

// A standalone copy is not the main program and is never started for them.
bool startProgram(const QDBusConnection& bus) {
    if (platform::isAgentBundleIdentifier(
            platform::Bundle::forExecutable(QCoreApplication::applicationFilePath())
                .bundleIdentifier())) {
        return false;
    }
    return GroupActionsForwarder::startProgramAndWait(bus, QString(GroupActionsService::busName),
                                                      GroupActionsForwarder::startPatienceMs);
}

// Blocks until the reply or the D-Bus timeout. A failure comes back as an error message, so the
// caller has to look at the reply's type.
QDBusMessage call(const QDBusConnection& bus, const QString& method,
                  const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString(GroupActionsService::busName), QString(GroupActionsService::objectPath),
        QString(GroupActionsService::interfaceName), method);
    message.setArguments(arguments);
    // Keeps the bus from starting the service by itself, which would go round startProgram and its
    // refusal for standalone copies.
    message.setAutoStartService(false);
    return bus.call(message);
}

// The id the text names: UUID text itself, else the first group of that name ignoring case.
// Empty when no group has that name, which the program answers as a group not found.
QString groupIdFor(const QDBusConnection& bus, const QString& text, QString* error) {
    // UUID text is only normalised, without asking whether such a group exists; the action call
    // finds that out.
    if (const std::optional<QUuid> id = uuidFromString(text)) {
        return uuidString(*id);
    }
    const QDBusReply<QList<GroupEntity>> groups =
        call(bus, QStringLiteral("ListGroups"), QVariantList());
    if (!groups.isValid()) {
        *error = groups.error().message();
        return {};
    }
    for (const GroupEntity& group : groups.value()) {
        if (group.name.compare(text, Qt::CaseInsensitive) == 0) {
            return uuidString(group.id);
        }
    }
    return {};
}

}  // namespace

std::optional<GroupActionsForwarder::Request> GroupActionsForwarder::requestFrom(int argc,
                                                                                 char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        for (const Option& option : options) {
            const std::size_t length = std::strlen(option.name);
            // This compares the prefix only, so the character after it decides: `=` begins the
            // value, the end of the text means the value is the next argument, and anything else,
            // as in `--launch-groups`, is another option.
            if (std::strncmp(argument, option.name, length) != 0) {
                continue;
            }
            Request request{option.action, QString::fromLatin1(option.name), std::nullopt};
            if (argument[length] == '=') {
                // `--launch-group=` gives an empty text that is still present, so forward does not
                // report a missing value.
                request.group = QString::fromLocal8Bit(argument + length + 1);
            } else if (argument[length] != '\0') {
                continue;
            } else if (i + 1 < argc) {
                // The next argument is taken as it stands, even when it begins with dashes.
                request.group = QString::fromLocal8Bit(argv[i + 1]);
            }
            return request;
        }
    }
    return std::nullopt;
}

bool GroupActionsForwarder::startProgramAndWait(const QDBusConnection& bus, const QString& busName,
                                                int patienceMs) {
    // Set up before the start, so the name's arrival cannot slip past.
    QDBusServiceWatcher watcher(busName, bus, QDBusServiceWatcher::WatchForRegistration);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QTimer patience;
    patience.setSingleShot(true);
    QObject::connect(&patience, &QTimer::timeout, &loop, &QEventLoop::quit);

    QProcess program;
    program.setProgram(QCoreApplication::applicationFilePath());
    // Started without arguments: with this process's option the new copy would be asked to forward
    // too, instead of serving.
    program.setArguments({});
    program.setWorkingDirectory(QDir::homePath());
    // It outlives this process: it must not hold the caller's terminal or pipes.
    program.setStandardInputFile(QProcess::nullDevice());
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    if (!program.startDetached()) {
        return false;
    }
    patience.start(patienceMs);
    // If the program took its name before this check there is nothing to wait for; if it does so
    // later, the watcher's signal ends the loop. The timer ends it when neither happens.
    if (!isOwned(bus, busName)) {
        loop.exec();
    }
    // The loop ends in the same way for an arrival and for a timeout, so the bus is asked again
    // which it was.
    return isOwned(bus, busName);
}

int GroupActionsForwarder::forward(const Request& request) {
    if (!request.group) {
        return fail(QStringLiteral("Pellora: %1 needs a group's id or name.").arg(request.option));
    }
    // Without this the reply to ListGroups could not be read as a list of GroupEntity.
    GroupActionsService::registerDBusTypes();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return fail(QStringLiteral("Pellora: there is no session bus to reach Pellora on."));
    }
    if (!isServed(bus) && !startProgram(bus)) {
        return fail(QStringLiteral("Pellora: Pellora is not running and could not be started."));
    }
    QString error;
    const QString id = groupIdFor(bus, *request.group, &error);
    if (!error.isEmpty()) {
        return fail(error);
    }
    // The user's own text goes along as the name, so a not-found answer can quote what was typed.
    // For an unmatched name the id is empty.
    const QDBusMessage reply = call(bus, optionFor(request.action).method, {id, *request.group});
    // Errors sent by the program and those of the bus itself, such as a timeout, both end here.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return fail(reply.errorMessage());
    }
    // ShowGroup has no return value. The other two return the dialog text, and an empty one still
    // prints a blank line.
    if (request.action != Action::Show && !reply.arguments().isEmpty()) {
        print(stdout, reply.arguments().constFirst().toString());
    }
    return 0;
}

}  // namespace pellora
