// The floating panel on a real X server with openbox:
// - hot key to panel mapped, warm: Alt+Shift+1 sent through XTEST until the panel's MapNotify
//   reaches an observer connection, less the same for a minimal client that maps a prepared
//   window when it gets the key (its grab, its map request, the window manager's reparenting);
// - a size notice to the first ConfigureNotify of the resize, and the process's CPU time over
//   one whole resize animation.
// It presses keys on the display it runs on, so it runs only in a display session of its own:
//   scripts/test-session --display build/bench/bench/PanelShowDisplayBench_bench
// (make bench does so).
#include "BenchHome.h"
#include "panel/FloatingPanelController.h"
#include "panel/PelloraPanel.h"
#include "panel/QtPanelWindow.h"
#include "platform/Dispatch.h"
#include "platform/HotKeyCenter.h"
#include "platform/NotificationCenter.h"
#include "platform/OwnWindowHints.h"
#include "platform/Screens.h"
#include "shell/GlobalHotkeyManager.h"
#include "store/Notifications.h"
#include "store/PopupSettings.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <benchmark/benchmark.h>

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Sample count of the baseline loop; the panel benchmark runs one iteration more, because its
// first is thrown away.
constexpr int kPresses = 30;
// Limit on a single wait, both in waitFor and in the baseline's poll. In the poll loop it starts
// again after each wake-up.
constexpr int kPatienceMs = 3000;
// Between presses, so that no press shares a server millisecond with the last release.
constexpr int kGapMs = 30;

// Finds the first key code that yields `keysym`, or 0 when the keyboard has none. X key codes
// start at 8, so 0 can stand for "not found", which usable() relies on. The list from
// xcb_key_symbols_get_keycode is allocated for the caller, hence the free.
xcb_keycode_t keycode(xcb_connection_t* connection, xcb_keysym_t keysym) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const xcb_keycode_t code = codes && *codes != XCB_NO_SYMBOL ? *codes : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return code;
}

// A connection of the benchmark's own: it sends the keys and watches the windows.
class Observer {
public:
    // xcb_connect returns an object even when it fails, so the destructor can disconnect
    // unconditionally. After a failure the key codes stay 0 and usable() answers false; callers
    // must ask it before they press anything.
    Observer() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_)) {
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        alt_ = keycode(connection_, XK_Alt_L);
        shift_ = keycode(connection_, XK_Shift_L);
        one_ = keycode(connection_, XK_1);
    }
    ~Observer() { xcb_disconnect(connection_); }
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    bool usable() const { return !xcb_connection_has_error(connection_) && alt_ && shift_ && one_; }
    xcb_connection_t* connection() const { return connection_; }
    xcb_keycode_t one() const { return one_; }
    xcb_window_t root() const { return root_; }

    // Asks the server for map, unmap and configure events of `window`. The focus request matters
    // only for its reply: the server handles a connection's requests in order, so once the reply
    // is here the event mask is in force and a later map can't slip by unseen.
    void watch(xcb_window_t window) {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    // The modifiers go down before the digit, since a key grab matches on the modifier state at
    // the moment the key is pressed. They come up in reverse order, so nothing stays held for the
    // next press. The flush sends the requests, which xcb otherwise keeps in its buffer.
    void pressAltShiftOne() {
        for (xcb_keycode_t key : {alt_, shift_, one_}) {
            xcb_test_fake_input(connection_, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, root_, 0, 0, 0);
        }
        for (xcb_keycode_t key : {one_, shift_, alt_}) {
            xcb_test_fake_input(connection_, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, root_, 0, 0,
                                0);
        }
        xcb_flush(connection_);
    }

    // Whether an event of `type` (MapNotify, ...) for `window` came; queued events are kept
    // out of the next wait.
    bool take(xcb_window_t window, uint8_t type) {
        bool seen = false;
        // The loop empties the queue even after a match. That makes take() usable as a plain
        // "forget what came so far", but it also discards events of other types and windows, so
        // two kinds can't be awaited one after the other from the same batch.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            // The top bit marks events sent by another client through SendEvent; masking it lets
            // those count like the server's own.
            const uint8_t kind = event->response_type & 0x7f;
            xcb_window_t about = XCB_NONE;
            if (kind == XCB_MAP_NOTIFY) {
                about = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            } else if (kind == XCB_UNMAP_NOTIFY) {
                about = reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window;
            } else if (kind == XCB_CONFIGURE_NOTIFY) {
                about = reinterpret_cast<xcb_configure_notify_event_t*>(event)->window;
            }
            seen = seen || (kind == type && about == window);
            std::free(event);
        }
        return seen;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_NONE;
    xcb_keycode_t alt_ = 0, shift_ = 0, one_ = 0;
};

// Turns the event loop until `done` says so after an event on the observer, or the patience
// runs out. Whether it came.
bool waitFor(Observer& observer, const std::function<bool()>& done) {
    QEventLoop loop;
    bool came = false;
    QSocketNotifier notifier(xcb_get_file_descriptor(observer.connection()), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        if (done()) {
            came = true;
            loop.quit();
        }
    });
    QTimer::singleShot(kPatienceMs, &loop, &QEventLoop::quit);
    // Checked once before the loop starts: xcb may already have read the event from the socket
    // into its queue, and then the notifier would not fire for it. `done` may consume events, so a
    // true answer has to be used at once and not asked for again.
    if (done()) {
        return true;
    }
    loop.exec();
    return came;
}

// Waits while still serving Qt's events, which a plain sleep would not do; hiding and the resize
// animation need those turns to make progress.
void turnEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU time of the whole process, all threads together, so differences between two calls are
// independent of how long the process slept.
double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Figures {
    double median = 0, p95 = 0, total = 0;
};

// Works on its own sorted copy, so the caller's order is kept. `ms` must not be empty. With 30
// samples the median is index 15 and p95 is index 30 * 95 / 100 = 28, the second largest; with 20
// samples p95 is index 19, the largest.
Figures figures(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)],
            std::accumulate(ms.begin(), ms.end(), 0.0)};
}

// The minimal client: its own grab of Alt+Shift+1, a prepared window mapped on each press.
std::vector<double> minimalClientLatencies(Observer& observer) {
    // A separate connection from the observer's, so that the key event and the map request make
    // the same trips through the server as those of an ordinary application. An empty result tells
    // the caller that there is no baseline.
    xcb_connection_t* client = xcb_connect(nullptr, nullptr);
    std::vector<double> ms;
    if (xcb_connection_has_error(client)) {
        xcb_disconnect(client);
        return ms;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(client)).data;
    const xcb_window_t window = xcb_generate_id(client);
    // No attributes are given, so override-redirect stays off and mapping goes through the window
    // manager, whose share of the time belongs in the baseline.
    xcb_create_window(client, XCB_COPY_FROM_PARENT, window, screen->root, 340, 404, 600, 340, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_grab_key(client, 1, screen->root, XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT, observer.one(),
                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // Waits until the server has created the window and handled the grab. Requests on different
    // connections have no order between them, so without this the observer could ask for events of
    // a window that does not exist yet.
    std::free(xcb_get_input_focus_reply(client, xcb_get_input_focus(client), nullptr));
    observer.watch(window);
    for (int i = 0; i < kPresses; ++i) {
        // Drops what the previous round left behind, so that an old MapNotify can't end this
        // round's wait.
        observer.take(window, XCB_MAP_NOTIFY);
        const Clock::time_point sent = Clock::now();
        observer.pressAltShiftOne();
        // The client's own wait for its key, then its map.
        for (bool pressed = false; !pressed;) {
            xcb_generic_event_t* event = xcb_wait_for_event(client);
            // Null means the connection broke. The samples so far are dropped too, and the caller
            // reports the empty baseline.
            if (!event) {
                xcb_disconnect(client);
                return {};
            }
            // Other events, such as the key's release, are passed over.
            pressed = (event->response_type & 0x7f) == XCB_KEY_PRESS;
            std::free(event);
        }
        xcb_map_window(client, window);
        xcb_flush(client);
        pollfd watched{xcb_get_file_descriptor(observer.connection()), POLLIN, 0};
        bool mapped = false;
        // A wake-up may bring only other events, such as a ConfigureNotify, so the wait goes on
        // until the map itself is seen or the poll times out.
        while (!mapped && poll(&watched, 1, kPatienceMs) > 0) {
            mapped = observer.take(window, XCB_MAP_NOTIFY);
        }
        // A press lost on a loaded machine costs a sample, not the run.
        if (mapped) {
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        }
        // Mapping a window that is already mapped has no effect, so it must be unmapped for the
        // next press to produce a MapNotify.
        xcb_unmap_window(client, window);
        xcb_flush(client);
        turnEventLoop(kGapMs * 3);
        // Clears the client's queue, including the release of the grabbed key. A KeyPress left
        // here would end the next round's wait before its own press arrived.
        while (xcb_generic_event_t* event = xcb_poll_for_event(client)) {
            std::free(event);
        }
    }
    xcb_disconnect(client);
    return ms;
}

// On false the benchmark is already marked as skipped and the caller has only to return, before it
// opens a connection or sends a key.
bool onTestDisplay(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("PELLORA_TEST_ROOT") ||
        qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("presses keys: run it under scripts/test-session --display");
        return false;
    }
    return true;
}

// `window` is a borrowed pointer to the object that the factory hands over to the controller. It
// is declared before `controller` so that its null initializer runs first and can't overwrite what
// the factory stores. The factory captures `this`, so a Panel must stay where it was built.
struct Panel {
    Panel()
        : controller(
              [this] {
                  auto made = std::make_unique<pellora::QtPanelWindow>(
                      pellora::platform::Screens::shared(),
                      pellora::platform::OwnWindowHints::shared());
                  window = made.get();
                  return made;
              },
              [] { return std::make_unique<QLabel>(QStringLiteral("stand-in content")); },
              pellora::platform::Screens::shared(), pellora::platform::NotificationCenter::shared(),
              pellora::platform::Dispatch::shared(), pellora::PopupSettings::shared()) {
        // Asks for the window now, because id() dereferences `window` before anything has been
        // shown.
        controller.window();
    }

    // winId() creates the native window if there is none yet, so the panel can be watched before
    // its first map.
    xcb_window_t id() const { return static_cast<xcb_window_t>(window->panel().winId()); }

    pellora::QtPanelWindow* window = nullptr;
    pellora::FloatingPanelController controller;
};

void BM_HotKeyToPanelMapped(benchmark::State& state) {
    if (!onTestDisplay(state)) {
        return;
    }
    Observer observer;
    if (!observer.usable()) {
        state.SkipWithError("no XTEST keyboard on the display");
        return;
    }
    // Must run before the hot-key manager is made: the server refuses a second client the same key
    // combination on the same window. The baseline's grab ends with its connection.
    const std::vector<double> baseline = minimalClientLatencies(observer);
    // Lost presses are tolerated up to a point: of 30, at least 15 must have given a sample.
    if (baseline.size() < kPresses / 2) {
        state.SkipWithError("the minimal client never saw its window mapped");
        return;
    }
    pellora::GlobalHotkeyManager::shared();
    Panel panel;
    observer.watch(panel.id());
    // Warm: one show and hide before the figures.
    std::vector<double> ms;
    for (auto _ : state) {
        observer.take(panel.id(), XCB_MAP_NOTIFY);
        const Clock::time_point sent = Clock::now();
        observer.pressAltShiftOne();
        if (!waitFor(observer, [&] { return observer.take(panel.id(), XCB_MAP_NOTIFY); })) {
            state.SkipWithError("a press did not map the panel");
            return;
        }
        const std::chrono::duration<double> latency = Clock::now() - sent;
        state.SetIterationTime(latency.count());
        ms.push_back(latency.count() * 1000);
        // The next press can only be timed if it maps a hidden panel, so the hide is given 300 ms
        // and then checked.
        panel.controller.hide();
        turnEventLoop(300);
        if (panel.window->isVisible()) {
            state.SkipWithError("the panel did not hide");
            return;
        }
        turnEventLoop(kGapMs);
    }
    // The first show is the cold one; 31 iterations leave 30 samples for the counters. The time
    // the library itself reports still averages all 31.
    ms.erase(ms.begin());
    const Figures mine = figures(ms);
    const Figures theirs = figures(baseline);
    state.counters["median_ms"] = mine.median;
    state.counters["p95_ms"] = mine.p95;
    state.counters["total_ms"] = mine.total;
    state.counters["minimal_client_median_ms"] = theirs.median;
    state.counters["minimal_client_samples"] = static_cast<double>(baseline.size());
    // A difference of two medians, not the median of paired differences, as the two series were
    // taken one after the other.
    state.counters["own_work_median_ms"] = mine.median - theirs.median;
}
BENCHMARK(BM_HotKeyToPanelMapped)
    ->Iterations(kPresses + 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Sizes alternate so that every notice asks for a change.
void BM_SizeNoticeToFirstConfigure(benchmark::State& state) {
    if (!onTestDisplay(state)) {
        return;
    }
    Observer observer;
    Panel panel;
    observer.watch(panel.id());
    panel.controller.show();
    if (!waitFor(observer, [&] { return observer.take(panel.id(), XCB_MAP_NOTIFY); })) {
        state.SkipWithError("the panel did not map");
        return;
    }
    // The first show brings configure events of its own. They get time to arrive and are then
    // dropped, or the first resize would be timed against one of them.
    turnEventLoop(400);
    observer.take(panel.id(), XCB_CONFIGURE_NOTIFY);
    std::vector<double> ms, cpuMs;
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        // The CPU span starts before the notices and ends after the 250 ms wait below, so it
        // covers the whole animation, while the latency stops at the first ConfigureNotify.
        const double cpuBefore = cpuSeconds();
        const Clock::time_point sent = Clock::now();
        // Ten notices in one turn: one animation, to the last.
        for (int i = 0; i < 10; ++i) {
            pellora::platform::NotificationCenter::shared().post(
                pellora::panelDesiredSizeChangedNotification,
                {{pellora::notificationKeys::size,
                  QSizeF(wide ? 700 + i : 500 + i, wide ? 400 : 300)}});
        }
        if (!waitFor(observer, [&] { return observer.take(panel.id(), XCB_CONFIGURE_NOTIFY); })) {
            state.SkipWithError("a resize brought no ConfigureNotify");
            return;
        }
        const std::chrono::duration<double> latency = Clock::now() - sent;
        state.SetIterationTime(latency.count());
        ms.push_back(latency.count() * 1000);
        turnEventLoop(250);
        cpuMs.push_back((cpuSeconds() - cpuBefore) * 1000);
        // The last of the ten notices has i = 9, so the width must end at 700 + 9 = 709 or 500 + 9
        // = 509. Any other width means the animation is still running or stopped at an earlier
        // notice.
        if (panel.window->panel().width() != (wide ? 709 : 509)) {
            state.SkipWithError("the resize did not end at the last size");
            return;
        }
        // The animation's remaining configure events go, so the next round waits for its own first
        // one.
        observer.take(panel.id(), XCB_CONFIGURE_NOTIFY);
    }
    const Figures latency = figures(ms);
    state.counters["median_ms"] = latency.median;
    state.counters["p95_ms"] = latency.p95;
    state.counters["cpu_per_resize_median_ms"] = figures(cpuMs).median;
}
BENCHMARK(BM_SizeNoticeToFirstConfigure)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    pellora::bench::BenchHome home;
    // The panel is a window on the session's display.
    if (!home.display().isEmpty()) {
        // Both variables must be set before QApplication, which picks its platform plugin when
        // constructed. The benchmark's own xcb connections pass no display name and so follow
        // DISPLAY too, which puts keys, observer and panel on the same server.
        qputenv("DISPLAY", home.display());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
