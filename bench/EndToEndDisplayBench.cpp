// The built program, started as a user starts it, in a home with four groups (one of them
// standalone) beside a dock, watched from outside through the X server:
// - cold start to the panel mapped: from the spawn to the MapNotify of the program's first
//   window seen on the root window, 10 starts (after a first one that sets the home up and
//   builds the standalone copy), and the same for a bare Qt window, the floor under it;
// - Alt+Shift+1 sent through XTEST to the panel mapped, in the running program, after Escape
//   put it away;
// - peak memory (VmHWM) 10 s after the start, of the main program and of the standalone copy;
// - then their CPU time (utime + stime) over 60 s left alone with the panel the start showed,
//   the process scans included, beside how many processes the machine started meanwhile.
// It presses keys on the display it runs on, so it runs only in a display session of its own:
//   scripts/test-session --display build/bench/bench/EndToEndDisplayBench_bench
// (make bench does so).
#include "BenchHome.h"
#include "platform/Bundle.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStarts = 10;
constexpr int kPresses = 30;
constexpr int kSettleSeconds = 10;
constexpr int kIdleSeconds = 60;
constexpr int kDockThickness = 48;
// Long enough for a start on a loaded machine; a miss costs the run, not a wrong figure.
constexpr std::chrono::milliseconds kPatience{10000};
// Between presses, so that no press shares a server millisecond with the last release.
constexpr std::chrono::milliseconds kGap{30};
const QString kBusName = QStringLiteral("com.ostrel.pellora");
// Started with it, this program only shows a bare window.
constexpr const char* bareWindowOption = "--bare-window";

pellora::bench::BenchHome* home = nullptr;

QString path(const char* folder, const QString& rest) {
    return home->path(folder) + QLatin1Char('/') + rest;
}

void writeFile(const QString& name, const QByteArray& text) {
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile file(name);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(text);
    }
}

// Two of Debian's xterm entries and two entries of the home's own, in groups of one to three
// applications; Delta is standalone, so the first start builds its copy.
void setUpHome() {
    writeFile(path("data", QStringLiteral("applications/org.pellora.bench.Clock.desktop")),
              "[Desktop Entry]\nType=Application\nName=Clock\nExec=/usr/bin/xclock\n");
    writeFile(path("data", QStringLiteral("applications/org.pellora.bench.Eyes.desktop")),
              "[Desktop Entry]\nType=Application\nName=Eyes\nExec=/usr/bin/xeyes\n");
    const auto app = [](const char* name, const char* id) {
        return QStringLiteral(R"({"name":"%1","bundleID":"%2"})")
            .arg(QLatin1String(name), QLatin1String(id));
    };
    const QString xterm = app("XTerm", "debian-xterm");
    const QString uxterm = app("UXTerm", "debian-uxterm");
    const QString clock = app("Clock", "org.pellora.bench.Clock");
    const QString eyes = app("Eyes", "org.pellora.bench.Eyes");
    const QString groups =
        QStringLiteral(
            R"([{"id":"7A1C0E52-3B4D-4E6F-8091-A2B3C4D5E601","name":"Alpha","emoji":"🅰️","apps":[%1]},)"
            R"({"id":"7A1C0E52-3B4D-4E6F-8091-A2B3C4D5E602","name":"Beta","emoji":"🅱️","apps":[%2]},)"
            R"({"id":"7A1C0E52-3B4D-4E6F-8091-A2B3C4D5E603","name":"Gamma","emoji":"🌀","apps":[%3]},)"
            R"({"id":"7A1C0E52-3B4D-4E6F-8091-A2B3C4D5E604","name":"Delta","emoji":"🔺","isStandalone":true,"apps":[%4]}])")
            .arg(xterm, xterm + QLatin1Char(',') + clock,
                 xterm + QLatin1Char(',') + clock + QLatin1Char(',') + eyes,
                 uxterm + QLatin1Char(',') + eyes);
    writeFile(path("data", QStringLiteral("Pellora/groups.json")), groups.toUtf8());
}

// The standalone copy the main program builds for Delta.
QString agentBundle() {
    return path("home", QStringLiteral("Applications/Pellora Groups/Delta.app"));
}

bool agentRegistered() {
    return QFile::exists(
        path("data",
             QStringLiteral(
                 "applications/com.pellora.agent.7A1C0E52-3B4D-4E6F-8091-A2B3C4D5E604.desktop")));
}

xcb_atom_t intern(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

// The benchmark's own connection: it holds the dock, sends the keys and watches the root
// window's children come and go.
class Desktop {
public:
    struct Mapped {
        Clock::time_point at;
        xcb_window_t window = XCB_NONE;
    };

    explicit Desktop(const QByteArray& display)
        : connection_(xcb_connect(display.constData(), nullptr)) {
        if (xcb_connection_has_error(connection_)) {
            return;
        }
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        pidAtom_ = intern(connection_, "_NET_WM_PID");
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
        for (auto [code, keysym] : {std::pair{&alt_, XK_Alt_L}, std::pair{&shift_, XK_Shift_L},
                                    std::pair{&one_, XK_1}, std::pair{&escape_, XK_Escape}}) {
            xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
            *code = codes && *codes != XCB_NO_SYMBOL ? *codes : 0;
            std::free(codes);
        }
        xcb_key_symbols_free(symbols);
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, screen_->root, XCB_CW_EVENT_MASK, &mask);
        mapDock();
        sync();
        drain();
    }
    ~Desktop() { xcb_disconnect(connection_); }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool usable() const {
        return !xcb_connection_has_error(connection_) && alt_ && shift_ && one_ && escape_;
    }

    void pressAltShiftOne() { press({alt_, shift_, one_}); }
    void pressEscape() { press({escape_}); }

    // Forgets what happened so far.
    void drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            std::free(event);
        }
    }

    // The first window of `pid` mapped on the root window (its frame, once the window manager
    // has reparented it), with the time its MapNotify was read.
    std::optional<Mapped> waitForMap(pid_t pid) {
        std::optional<Mapped> found;
        waitForEvents([&](xcb_generic_event_t* event, Clock::time_point at) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const xcb_window_t window =
                    reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
                if (ownedBy(window, pid, 2)) {
                    found = Mapped{at, window};
                }
            }
            return found.has_value();
        });
        return found;
    }

    // Waits until the keyboard goes to one of `pid`'s windows, as it must for Escape to reach
    // the panel: the window manager gives it a moment after the map. Not timed.
    bool waitForFocus(pid_t pid) {
        const Clock::time_point deadline = Clock::now() + kPatience;
        for (;;) {
            xcb_get_input_focus_reply_t* focus =
                xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
            const xcb_window_t window = focus ? focus->focus : XCB_NONE;
            std::free(focus);
            if (window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT &&
                ownedBy(window, pid, 1)) {
                return true;
            }
            if (Clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Whether `window` went from the screen.
    bool waitForUnmap(xcb_window_t window) {
        return waitForEvents([&](xcb_generic_event_t* event, Clock::time_point) {
            const uint8_t kind = event->response_type & 0x7f;
            return (kind == XCB_UNMAP_NOTIFY &&
                    reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == window) ||
                   (kind == XCB_DESTROY_NOTIFY &&
                    reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == window);
        });
    }

private:
    // A dock along the bottom edge that reserves its strip, as a taskbar does.
    void mapDock() {
        const xcb_window_t dock = xcb_generate_id(connection_);
        const int16_t top = static_cast<int16_t>(screen_->height_in_pixels - kDockThickness);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, dock, screen_->root, 0, top,
                          screen_->width_in_pixels, kDockThickness, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
        const xcb_atom_t type = intern(connection_, "_NET_WM_WINDOW_TYPE");
        const xcb_atom_t dockType = intern(connection_, "_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, dock, type, XCB_ATOM_ATOM, 32, 1,
                            &dockType);
        uint32_t strut[12] = {};
        strut[3] = kDockThickness;
        strut[11] = screen_->width_in_pixels - 1u;
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, dock,
                            intern(connection_, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12,
                            strut);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, dock,
                            intern(connection_, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, strut);
        xcb_map_window(connection_, dock);
    }

    void sync() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    void press(std::initializer_list<xcb_keycode_t> keys) {
        for (xcb_keycode_t key : keys) {
            xcb_test_fake_input(connection_, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, screen_->root, 0,
                                0, 0);
        }
        for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) {
            xcb_test_fake_input(connection_, XCB_KEY_RELEASE, *key, XCB_CURRENT_TIME, screen_->root,
                                0, 0, 0);
        }
        xcb_flush(connection_);
    }

    // Hands each event, with the time it was read, to `done` until it says so or the patience
    // runs out. Whether it said so.
    template <typename Done>
    bool waitForEvents(Done done) {
        const Clock::time_point deadline = Clock::now() + kPatience;
        pollfd watched{xcb_get_file_descriptor(connection_), POLLIN, 0};
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const bool finished = done(event, Clock::now());
                std::free(event);
                if (finished) {
                    return true;
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || xcb_connection_has_error(connection_) ||
                ::poll(&watched, 1, static_cast<int>(left.count())) < 0) {
                return false;
            }
        }
    }

    // Whether `window`, or a window under it down to `depth` levels, is one of `pid`'s.
    bool ownedBy(xcb_window_t window, pid_t pid, int depth) {
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool owned =
            property && xcb_get_property_value_length(property) == 4 &&
            *static_cast<uint32_t*>(xcb_get_property_value(property)) == static_cast<uint32_t>(pid);
        std::free(property);
        if (owned || depth == 0) {
            return owned;
        }
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        bool found = false;
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
                found = ownedBy(children[i], pid, depth - 1);
            }
        }
        std::free(tree);
        return found;
    }

    xcb_connection_t* connection_;
    const xcb_screen_t* screen_ = nullptr;
    xcb_atom_t pidAtom_ = XCB_NONE;
    xcb_keycode_t alt_ = 0, shift_ = 0, one_ = 0, escape_ = 0;
};

// One run of a bundle's executable, started as a launcher starts it: an argument list, the
// session's display, the system's data folders; its standard error kept in a file.
class Program {
public:
    Program(const QString& executable, const QByteArray& display, const QString& errorFile,
            const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> environment;
        for (char** variable = environ; *variable; ++variable) {
            const std::string entry(*variable);
            if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("XDG_DATA_DIRS=", 0) != 0) {
                environment.push_back(entry);
            }
        }
        environment.push_back("DISPLAY=" + display.toStdString());
        environment.push_back("XDG_DATA_DIRS=/usr/local/share:/usr/share");
        std::vector<char*> envp;
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::string program = QFile::encodeName(executable).toStdString();
        std::vector<std::string> words{program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO,
                                         QFile::encodeName(errorFile).constData(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        startedAt_ = Clock::now();
        if (posix_spawn(&pid_, program.c_str(), &files, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&files);
    }
    ~Program() { stop(); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }
    Clock::time_point startedAt() const { return startedAt_; }
    bool running() { return pid_ > 0 && !reap(WNOHANG); }

    // An orderly quit, as at logout; a program that does not end is killed. Empty when it
    // ended by itself with status 0, else how it ended.
    std::string stop() {
        if (pid_ > 0 && !reap(WNOHANG)) {
            ::kill(pid_, SIGTERM);
            const Clock::time_point deadline = Clock::now() + kPatience;
            while (!reap(WNOHANG) && Clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!ended_) {
                ::kill(pid_, SIGKILL);
                reap(0);
                return "it did not end on SIGTERM";
            }
        }
        if (!ended_ || (WIFEXITED(*ended_) && WEXITSTATUS(*ended_) == 0)) {
            return {};
        }
        return WIFSIGNALED(*ended_) ? "it ended on signal " + std::to_string(WTERMSIG(*ended_))
                                    : "it exited with " + std::to_string(WEXITSTATUS(*ended_));
    }

private:
    // Whether it has ended, waiting for it unless `options` say not to.
    bool reap(int options) {
        if (ended_) {
            return true;
        }
        int status = 0;
        if (::waitpid(pid_, &status, options) == pid_) {
            ended_ = status;
        }
        return ended_.has_value();
    }

    pid_t pid_ = -1;
    Clock::time_point startedAt_;
    std::optional<int> ended_;
};

// A line "Name:  value kB" of /proc/<pid>/status, in kilobytes.
double statusKb(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::strtod(line.c_str() + name.size() + 1, nullptr);
        }
    }
    return 0;
}

// User and system CPU time of all the process's threads so far, in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos) {
        return 0;
    }
    // After the name: the state is field 3, utime 14, stime 15.
    std::istringstream fields(stat.substr(end + 2));
    std::vector<std::string> values;
    for (std::string value; fields >> value && values.size() < 13;) {
        values.push_back(value);
    }
    if (values.size() < 13) {
        return 0;
    }
    const double ticks = std::stod(values[11]) + std::stod(values[12]);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Processes (and threads) the machine has started since it booted.
double processesStarted() {
    std::ifstream stat("/proc/stat");
    for (std::string line; std::getline(stat, line);) {
        if (line.rfind("processes ", 0) == 0) {
            return std::strtod(line.c_str() + 10, nullptr);
        }
    }
    return 0;
}

// CPU time of the threads that run now, to the nanosecond.
double threadCpuSeconds(pid_t pid) {
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    double seconds = 0;
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream schedstat(
            (tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat")).toStdString());
        double nanoseconds = 0;
        schedstat >> nanoseconds;
        seconds += nanoseconds / 1e9;
    }
    return seconds;
}

bool busNameOwned(const QString& name) {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value();
}

// Waits until `name` has no owner: the next start must not find the last one's and hand over.
bool waitUntilReleased(const QString& name) {
    const Clock::time_point deadline = Clock::now() + kPatience;
    while (busNameOwned(name)) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Stops `program`; false, with the reason given to `state`, unless it quit cleanly and, for the
// main program, gave up its bus name.
bool quit(benchmark::State& state, Program& program, bool main) {
    const std::string how = program.stop();
    if (!how.empty()) {
        state.SkipWithError(("the program did not quit cleanly: " + how).c_str());
        return false;
    }
    if (main && !waitUntilReleased(kBusName)) {
        state.SkipWithError("the program's bus name outlived it");
        return false;
    }
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

QString mainExecutable() {
    return QStringLiteral(PELLORA_BUNDLE_DIR "/Contents/MacOS/Pellora");
}

std::optional<QString> agentExecutable() {
    const std::optional<pellora::platform::Bundle> bundle =
        pellora::platform::Bundle::open(agentBundle());
    const std::optional<QUrl> executable = bundle ? bundle->executableURL() : std::nullopt;
    return executable ? std::optional(executable->toLocalFile()) : std::nullopt;
}

struct Session {
    QByteArray display;
    std::optional<Desktop> desktop;
    // The first start's time: it sets the home up and builds the standalone copy.
    double firstStartMs = 0;
    bool prepared = false;
};
Session session;

// The first start, not counted: it writes the program's own files and builds Delta's copy.
bool prepare(benchmark::State& state) {
    if (session.prepared) {
        return true;
    }
    if (qEnvironmentVariableIsEmpty("PELLORA_TEST_ROOT") || session.display.isEmpty()) {
        state.SkipWithError("presses keys: run it under scripts/test-session --display");
        return false;
    }
    session.desktop.emplace(session.display);
    if (!session.desktop->usable()) {
        state.SkipWithError("no XTEST keyboard on the display");
        return false;
    }
    setUpHome();
    Program first(mainExecutable(), session.display, path("home", QStringLiteral("main.stderr")));
    const std::optional<Desktop::Mapped> mapped = session.desktop->waitForMap(first.pid());
    if (!mapped) {
        state.SkipWithError("the first start showed no panel");
        return false;
    }
    session.firstStartMs = msBetween(first.startedAt(), mapped->at);
    const Clock::time_point deadline = Clock::now() + kPatience;
    while (!agentRegistered() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!quit(state, first, true)) {
        return false;
    }
    session.prepared = true;
    return true;
}

void BM_ColdStartToPanelMapped(benchmark::State& state) {
    if (!prepare(state)) {
        return;
    }
    std::vector<double> ms, cpuMs;
    for (auto _ : state) {
        session.desktop->drain();
        Program program(mainExecutable(), session.display,
                        path("home", QStringLiteral("main.stderr")));
        const std::optional<Desktop::Mapped> mapped = session.desktop->waitForMap(program.pid());
        if (!mapped) {
            state.SkipWithError("a start showed no panel");
            return;
        }
        cpuMs.push_back(threadCpuSeconds(program.pid()) * 1000);
        const double latency = msBetween(program.startedAt(), mapped->at);
        state.SetIterationTime(latency / 1000);
        ms.push_back(latency);
        if (!quit(state, program, true)) {
            return;
        }
    }
    state.counters["median_ms"] = median(ms);
    state.counters["worst_ms"] = *std::max_element(ms.begin(), ms.end());
    // Of the program's own threads by the map: the rest of the wall time is waiting.
    state.counters["cpu_by_map_median_ms"] = median(cpuMs);
    state.counters["first_start_ms"] = session.firstStartMs;
}
BENCHMARK(BM_ColdStartToPanelMapped)
    ->Iterations(kStarts)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The floor under the figure above: this program started again as a bare Qt Widgets window of
// the panel's size (loader, Qt's platform set-up, one window through the window manager).
void BM_ColdStartOfABareQtWindow(benchmark::State& state) {
    if (!prepare(state)) {
        return;
    }
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> ms, cpuMs;
    for (auto _ : state) {
        session.desktop->drain();
        Program program(self, session.display, path("home", QStringLiteral("bare.stderr")),
                        {bareWindowOption});
        const std::optional<Desktop::Mapped> mapped = session.desktop->waitForMap(program.pid());
        if (!mapped) {
            state.SkipWithError("the bare window did not map");
            return;
        }
        cpuMs.push_back(threadCpuSeconds(program.pid()) * 1000);
        const double latency = msBetween(program.startedAt(), mapped->at);
        state.SetIterationTime(latency / 1000);
        ms.push_back(latency);
        program.stop();
    }
    state.counters["median_ms"] = median(ms);
    state.counters["cpu_by_map_median_ms"] = median(cpuMs);
}
BENCHMARK(BM_ColdStartOfABareQtWindow)
    ->Iterations(kStarts)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Escape puts the panel away; each press brings it back. The first show is not counted.
void BM_HotKeyToPanelMappedInTheProgram(benchmark::State& state) {
    if (!prepare(state)) {
        return;
    }
    Desktop& desktop = *session.desktop;
    desktop.drain();
    Program program(mainExecutable(), session.display, path("home", QStringLiteral("main.stderr")));
    std::optional<Desktop::Mapped> mapped = desktop.waitForMap(program.pid());
    if (!mapped) {
        state.SkipWithError("the start showed no panel");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        if (!desktop.waitForFocus(program.pid())) {
            state.SkipWithError("the panel did not take the keyboard");
            return;
        }
        desktop.pressEscape();
        if (!desktop.waitForUnmap(mapped->window)) {
            state.SkipWithError("Escape did not hide the panel");
            return;
        }
        std::this_thread::sleep_for(kGap);
        desktop.drain();
        const Clock::time_point sent = Clock::now();
        desktop.pressAltShiftOne();
        mapped = desktop.waitForMap(program.pid());
        if (!mapped) {
            state.SkipWithError("a press did not map the panel");
            return;
        }
        const double latency = msBetween(sent, mapped->at);
        state.SetIterationTime(latency / 1000);
        ms.push_back(latency);
        std::this_thread::sleep_for(kGap);
    }
    ms.erase(ms.begin());
    state.counters["median_ms"] = median(ms);
    state.counters["worst_ms"] = *std::max_element(ms.begin(), ms.end());
    quit(state, program, true);
}
BENCHMARK(BM_HotKeyToPanelMappedInTheProgram)
    ->Iterations(kPresses + 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Peak memory after the start has settled, then the CPU time of a minute left alone with the
// panel as the start left it.
void memoryAndIdle(benchmark::State& state, const QString& executable, const char* errors,
                   bool main) {
    Program program(executable, session.display, path("home", QLatin1String(errors)));
    const std::optional<Desktop::Mapped> mapped = session.desktop->waitForMap(program.pid());
    if (!mapped) {
        state.SkipWithError("the start showed no panel");
        return;
    }
    for (auto _ : state) {
        std::this_thread::sleep_until(program.startedAt() + std::chrono::seconds(kSettleSeconds));
        state.counters["peak_rss_mb"] = statusKb(program.pid(), "VmHWM") / 1024;
        state.counters["rss_anon_mb"] = statusKb(program.pid(), "RssAnon") / 1024;
        state.counters["rss_file_mb"] = statusKb(program.pid(), "RssFile") / 1024;
        const double before = cpuSeconds(program.pid());
        const double forksBefore = processesStarted();
        std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
        const double used = cpuSeconds(program.pid()) - before;
        state.counters["idle_cpu_ms"] = used * 1000;
        state.counters["idle_cpu_percent"] = used / kIdleSeconds * 100;
        // The scans look at each process started meanwhile: a busy machine costs them more.
        state.counters["machine_processes_started_per_s"] =
            (processesStarted() - forksBefore) / kIdleSeconds;
    }
    if (!program.running()) {
        state.SkipWithError("the program ended by itself");
    } else {
        quit(state, program, main);
    }
}

void BM_MainProgramMemoryAndIdleCpu(benchmark::State& state) {
    if (prepare(state)) {
        session.desktop->drain();
        memoryAndIdle(state, mainExecutable(), "main.stderr", true);
    }
}
BENCHMARK(BM_MainProgramMemoryAndIdleCpu)->Iterations(1)->Unit(benchmark::kSecond);

void BM_StandaloneCopyMemoryAndIdleCpu(benchmark::State& state) {
    if (!prepare(state)) {
        return;
    }
    const std::optional<QString> executable = agentExecutable();
    if (!executable || !agentRegistered()) {
        state.SkipWithError("the main program built no standalone copy");
        return;
    }
    session.desktop->drain();
    memoryAndIdle(state, *executable, "agent.stderr", false);
}
BENCHMARK(BM_StandaloneCopyMemoryAndIdleCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], bareWindowOption) == 0) {
        QApplication app(argc, argv);
        QWidget window;
        window.resize(600, 340);
        window.show();
        return QApplication::exec();
    }
    pellora::bench::BenchHome benchHome;
    home = &benchHome;
    session.display = benchHome.display();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // What the programs said on standard error, for the reader of the figures.
    for (const char* name : {"main.stderr", "agent.stderr"}) {
        QFile errors(path("home", QLatin1String(name)));
        if (errors.open(QIODevice::ReadOnly) && errors.size() > 0) {
            std::fprintf(stderr, "== %s\n%s", name, errors.readAll().constData());
        }
    }
    session.desktop.reset();
    return 0;
}
