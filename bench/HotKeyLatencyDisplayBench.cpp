// Hot key to notice: the time from Alt+Shift+3 sent through XTEST to the "Pellora.showPanel"
// notice reaching its observer, through the X server's grab, the hot-key connection, the event
// loop and the deferred post. 50 presses; the median and the worst are the figures.
// It presses keys on the display it runs on, so it runs only in a display session of its own:
//   scripts/test-session --display build/bench/bench/HotKeyLatencyDisplayBench_bench
// (make bench does so).
#include "BenchHome.h"
#include "platform/NotificationCenter.h"
#include "platform/linux/QtDispatch.h"
#include "platform/linux/XcbHotKeyCenter.h"
#include "shell/GlobalHotkeyManager.h"
#include "store/Notifications.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPresses = 50;
// Between presses, so that no press shares a server millisecond with the last release (the
// hot-key center takes that for auto-repeat).
constexpr int kGapMs = 20;
constexpr int kPatienceMs = 2000;

QByteArray startDisplay;

// Key presses as a keyboard sends them, over a connection of their own.
class FakeKeyboard {
public:
    FakeKeyboard() {
        connection_ = xcb_connect(startDisplay.constData(), nullptr);
        if (xcb_connection_has_error(connection_)) {
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
        alt_ = keycode(symbols, XK_Alt_L);
        shift_ = keycode(symbols, XK_Shift_L);
        three_ = keycode(symbols, XK_3);
        xcb_key_symbols_free(symbols);
    }
    ~FakeKeyboard() { xcb_disconnect(connection_); }

    bool usable() const {
        return !xcb_connection_has_error(connection_) && alt_ && shift_ && three_;
    }

    // Alt+Shift+3 pressed and let go, sent at once.
    void pressAltShiftThree() {
        for (xcb_keycode_t key : {alt_, shift_, three_}) {
            xcb_test_fake_input(connection_, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, root_, 0, 0, 0);
        }
        for (xcb_keycode_t key : {three_, shift_, alt_}) {
            xcb_test_fake_input(connection_, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, root_, 0, 0,
                                0);
        }
        xcb_flush(connection_);
    }

private:
    static xcb_keycode_t keycode(xcb_key_symbols_t* symbols, xcb_keysym_t keysym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_keycode_t code = codes && *codes != XCB_NO_SYMBOL ? *codes : 0;
        std::free(codes);
        return code;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_keycode_t alt_ = 0;
    xcb_keycode_t shift_ = 0;
    xcb_keycode_t three_ = 0;
};

// Lets the event loop wait for `ms`, asleep unless something comes.
void turnEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_HotKeyToShowPanelNotice(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("PELLORA_TEST_ROOT") || startDisplay.isEmpty()) {
        state.SkipWithError("presses keys: run it under scripts/test-session --display");
        return;
    }
    qputenv("DISPLAY", startDisplay);
    pellora::platform::XcbHotKeyCenter hotKeys;
    pellora::platform::QtDispatch dispatch;
    pellora::platform::NotificationCenter notifications;
    pellora::GlobalHotkeyManager manager(hotKeys, dispatch, notifications);
    if (manager.conflictedDigits().contains(3)) {
        state.SkipWithError("Alt+Shift+3 could not be grabbed");
        return;
    }
    std::optional<Clock::time_point> noticed;
    QEventLoop waiting;
    notifications.addObserver(pellora::showPanelNotification,
                              [&](const pellora::platform::Notification&) {
                                  noticed = Clock::now();
                                  waiting.quit();
                              });
    FakeKeyboard keyboard;
    if (!keyboard.usable()) {
        state.SkipWithError("no XTEST keyboard on the display");
        return;
    }

    std::vector<double> latenciesMs;
    for (auto _ : state) {
        noticed.reset();
        const Clock::time_point sent = Clock::now();
        keyboard.pressAltShiftThree();
        QTimer patience;
        patience.setSingleShot(true);
        QObject::connect(&patience, &QTimer::timeout, &waiting, &QEventLoop::quit);
        patience.start(kPatienceMs);
        waiting.exec();
        if (!noticed) {
            state.SkipWithError("a press brought no notice");
            return;
        }
        const std::chrono::duration<double> latency = *noticed - sent;
        state.SetIterationTime(latency.count());
        latenciesMs.push_back(latency.count() * 1000.0);
        turnEventLoop(kGapMs);
    }
    std::sort(latenciesMs.begin(), latenciesMs.end());
    state.counters["median_ms"] = latenciesMs[latenciesMs.size() / 2];
    state.counters["worst_ms"] = latenciesMs.back();
    state.counters["presses"] = static_cast<double>(latenciesMs.size());
}
BENCHMARK(BM_HotKeyToShowPanelNotice)
    ->Iterations(kPresses)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    pellora::bench::BenchHome home;
    startDisplay = home.display();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
