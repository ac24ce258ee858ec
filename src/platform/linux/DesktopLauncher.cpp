/*
 * Turns one launch request into started processes by one of two routes. An entry file is loaded by
 * GIO, its Exec line is checked for quoting before anything is spawned, and GIO then expands and
 * starts it, handing back pids through a C callback. A bundle folder is resolved to its
 * executable, which is started detached with one argument per URL. Both routes return false and
 * fill `error` on failure, and no state is kept between calls.
 */
#include "platform/linux/DesktopLauncher.h"

#include "platform/Bundle.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace pellora::platform {

namespace {

void setError(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
}

// Carries the callback through GIO's untyped user data. It points at the caller's function, so it
// must not outlive that function.
struct PidSink {
    const DesktopLauncher::Started* started;
};

void reportPid(GDesktopAppInfo*, GPid pid, gpointer data) {
    const auto* sink = static_cast<const PidSink*>(data);
    // Calling an empty std::function throws, and an exception must not pass through GIO's C
    // frames.
    if (*sink->started) {
        (*sink->started)(static_cast<pid_t>(pid));
    }
}

}  // namespace

// For example `app --title='a b' %U` passes, while `app "%f"` fails at the `f`, because the state
// is Double there.
bool DesktopLauncher::isWellFormedExec(const QString& exec) {
    if (exec.trimmed().isEmpty()) {
        return false;
    }
    // GIO replaces each field code by a shell-quoted text, then splits the whole line by the
    // shell's quoting rules (single quotes too). An expansion is only safe where nothing quotes
    // or escapes it, so the quoting state is followed as that split will see it.
    enum class State { Plain, Single, Double };
    State state = State::Plain;
    bool escaped = false;
    // Advances the quoting state by one character. A character after a backslash is consumed
    // without effect, so the quote in `\"` opens nothing.
    auto take = [&](QChar c) {
        if (escaped) {
            escaped = false;
            return;
        }
        switch (state) {
            case State::Plain:
                if (c == QLatin1Char('\\')) {
                    escaped = true;
                } else if (c == QLatin1Char('\'')) {
                    state = State::Single;
                } else if (c == QLatin1Char('"')) {
                    state = State::Double;
                }
                break;
            case State::Single:
                // A backslash is an ordinary character between single quotes, so `'a\'` is already
                // closed.
                if (c == QLatin1Char('\'')) {
                    state = State::Plain;
                }
                break;
            case State::Double:
                if (c == QLatin1Char('\\')) {
                    escaped = true;
                } else if (c == QLatin1Char('"')) {
                    state = State::Plain;
                }
                break;
        }
    };
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        // A '%' that ends the line has no code letter and is taken as an ordinary character.
        if (c == QLatin1Char('%') && i + 1 < exec.size()) {
            const QChar code = exec[++i];
            // `%%` stands for one literal percent sign, so one character is passed on; it also
            // uses up a pending backslash.
            if (code == QLatin1Char('%')) {
                take(code);
            } else if (QStringLiteral("fFuUdDnNickvm").contains(code) &&
                       (state != State::Plain || escaped)) {
                return false;
            }
            // In plain text a code becomes whole quoted words; an unknown one becomes nothing.
            continue;
        }
        take(c);
    }
    // An open quote or a trailing backslash would make the later split fail.
    return state == State::Plain && !escaped;
}

bool DesktopLauncher::launchDesktopEntry(const QString& desktopFile, const QList<QUrl>& urls,
                                         const Started& started, QString* error) {
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(QFile::encodeName(desktopFile));
    if (!info) {
        setError(error, QStringLiteral("not a usable desktop entry: %1").arg(desktopFile));
        return false;
    }
    // The string belongs to `info`, so it is used before the reference is dropped.
    const char* commandLine = g_app_info_get_commandline(G_APP_INFO(info));
    if (!g_desktop_app_info_get_boolean(info, "DBusActivatable") &&
        (!commandLine || !isWellFormedExec(QString::fromUtf8(commandLine)))) {
        setError(error, QStringLiteral("malformed Exec in %1").arg(desktopFile));
        g_object_unref(info);
        return false;
    }
    GList* uris = nullptr;
    for (const QUrl& url : urls) {
        // The encoded bytes are a temporary that ends with this statement. The list therefore owns
        // copies, which are released together with it below.
        uris = g_list_append(uris, g_strdup(url.toEncoded().constData()));
    }
    GAppLaunchContext* context = g_app_launch_context_new();
    // The sink can live on the stack because GIO reports pids before the launch call returns.
    PidSink sink{&started};
    GError* failure = nullptr;
    const gboolean ok = g_desktop_app_info_launch_uris_as_manager(
        info, uris, context, G_SPAWN_SEARCH_PATH, nullptr, nullptr, reportPid, &sink, &failure);
    if (!ok) {
        setError(error, failure ? QString::fromUtf8(failure->message) : QStringLiteral("failed"));
    }
    if (failure) {
        g_error_free(failure);
    }
    g_object_unref(context);
    g_list_free_full(uris, g_free);
    g_object_unref(info);
    return ok;
}

bool DesktopLauncher::launchBundle(const QString& bundlePath, const QList<QUrl>& urls,
                                   const QString& workingDirectory, const Started& started,
                                   QString* error) {
    const std::optional<Bundle> bundle = Bundle::open(bundlePath);
    // A folder that is no bundle and a bundle without an executable both end as an empty optional,
    // so one test covers them.
    const std::optional<QUrl> executable = bundle ? bundle->executableURL() : std::nullopt;
    if (!executable || !QFileInfo(executable->toLocalFile()).isExecutable()) {
        setError(error, QStringLiteral("no executable in %1").arg(bundlePath));
        return false;
    }
    QStringList arguments;
    for (const QUrl& url : urls) {
        // Made absolute here, since the program may start in another working directory, where a
        // relative path would name a different file.
        arguments.append(url.isLocalFile() ? QFileInfo(url.toLocalFile()).absoluteFilePath()
                                           : url.toString(QUrl::FullyEncoded));
    }
    qint64 pid = 0;
    if (!QProcess::startDetached(executable->toLocalFile(), arguments, workingDirectory, &pid)) {
        setError(error, QStringLiteral("cannot start %1").arg(executable->toLocalFile()));
        return false;
    }
    if (started) {
        started(static_cast<pid_t>(pid));
    }
    return true;
}

}  // namespace pellora::platform
