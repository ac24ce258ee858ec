#include "panel/DockGeometry.h"
#include "platform/linux/XcbScreens.h"
#include "support/QtPrinting.h"
#include "support/ScopedEnvironment.h"
#include "support/ScreenPrinting.h"
#include "support/TestContext.h"
#include "support/Waiting.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QSignalSpy>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include <sys/uio.h>

namespace pellora {
namespace {

using platform::ScreenRect;
using platform::XcbScreens;

// The test session's Xvfb screen.
const ScreenRect frame{0, 0, 1280, 800};

bool movePointer(int x, int y) {
    return QProcess::execute(
               QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QString::number(x), QString::number(y)}) == 0;
}

// RandR monitors on the session's X server, as `xrandr --setmonitor` makes them: parts of one
// root window that clients take for screens of their own. The requests are written out here,
// because the test machine has neither that tool nor xcb's RandR headers.
class Monitors {
public:
    Monitors() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~Monitors() { xcb_disconnect(connection_); }
    Monitors(const Monitors&) = delete;
    Monitors& operator=(const Monitors&) = delete;

    // With `takesOutput` the monitor holds the server's output, whose own monitor then goes.
    bool set(const char* name, bool primary, const QRect& rect, bool takesOutput) {
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &randr);
        if (!extension || !extension->present) {
            return false;
        }
        struct {
            uint8_t major = 0, minor = 0;
            uint16_t length = 0;
            uint32_t window = 0, name = 0;
            uint8_t primary = 0, automatic = 0;
            uint16_t outputs = 0;
            int16_t x = 0, y = 0;
            uint16_t width = 0, height = 0;
            uint32_t widthMm = 0, heightMm = 0, output = 0;
        } request;
        static_assert(sizeof request == 36);
        request.window = root();
        request.name = intern(name);
        request.primary = primary;
        request.x = static_cast<int16_t>(rect.x());
        request.y = static_cast<int16_t>(rect.y());
        request.width = static_cast<uint16_t>(rect.width());
        request.height = static_cast<uint16_t>(rect.height());
        request.widthMm = request.width / 4u;
        request.heightMm = request.height / 4u;
        if (takesOutput) {
            const std::optional<uint32_t> output = firstOutput();
            if (!output) {
                return false;
            }
            request.outputs = 1;
            request.output = *output;
        }
        iovec parts[2] = {{&request, takesOutput ? sizeof request : sizeof request - 4},
                          {nullptr, 0}};
        const xcb_protocol_request_t setMonitor{1, &randr, 43, 1};
        const xcb_void_cookie_t cookie{
            xcb_send_request(connection_, XCB_REQUEST_CHECKED, parts, &setMonitor)};
        xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
        std::free(error);
        return error == nullptr;
    }

private:
    xcb_window_t root() const {
        return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }

    xcb_atom_t intern(const char* name) const {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return atom;
    }

    // RRGetScreenResourcesCurrent: the outputs follow the CRTCs after a 32-byte header.
    std::optional<uint32_t> firstOutput() const {
        struct {
            uint8_t major = 0, minor = 0;
            uint16_t length = 0;
            uint32_t window = 0;
        } request;
        request.window = root();
        iovec parts[2] = {{&request, sizeof request}, {nullptr, 0}};
        const xcb_protocol_request_t getResources{1, &randr, 25, 0};
        const unsigned sequence = xcb_send_request(connection_, 0, parts, &getResources);
        auto* reply = static_cast<uint8_t*>(xcb_wait_for_reply(connection_, sequence, nullptr));
        std::optional<uint32_t> output;
        if (reply) {
            uint16_t crtcs = 0, outputs = 0;
            std::memcpy(&crtcs, reply + 16, 2);
            std::memcpy(&outputs, reply + 18, 2);
            if (outputs > 0) {
                uint32_t first = 0;
                std::memcpy(&first, reply + 32 + 4 * crtcs, 4);
                output = first;
            }
        }
        std::free(reply);
        return output;
    }

    static inline xcb_extension_t randr{"RANDR", 0};
    xcb_connection_t* connection_;
};

// A bare X server of the test's own, as large as the session's, to lose and get back, or to
// say of itself what no real window manager says.
class ExtraServer {
public:
    ExtraServer() = default;
    ExtraServer(const ExtraServer&) = delete;
    ExtraServer& operator=(const ExtraServer&) = delete;
    ~ExtraServer() { kill(); }

    // On a free display number, or on `number` again.
    bool start(int number = 0) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            number_ = number ? number
                             : 100 + static_cast<int>(QRandomGenerator::global()->bounded(30000));
            server_.setStandardErrorFile(QProcess::nullDevice());
            // -displayfd: the number comes back once the server takes clients.
            server_.start(
                QStringLiteral("Xvfb"),
                {name(), QStringLiteral("-screen"), QStringLiteral("0"),
                 QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                 QStringLiteral("-noreset"), QStringLiteral("-displayfd"), QStringLiteral("1")});
            if (server_.waitForStarted() && test::waitUntil([&] {
                    return server_.state() != QProcess::Running || server_.canReadLine();
                }) &&
                server_.state() == QProcess::Running) {
                server_.readAll();
                return true;
            }
            kill();
            if (number) {
                return false;
            }
        }
        return false;
    }

    // As in a crash: no word to the clients.
    void kill() {
        if (server_.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(server_.processId()), SIGKILL);
            server_.waitForFinished();
        }
    }

    int number() const { return number_; }
    QString name() const { return QStringLiteral(":%1").arg(number_); }

private:
    int number_ = 0;
    QProcess server_;
};

class ScreensDisplayTest : public test::ContextTest {
protected:
    ~ScreensDisplayTest() override {
        for (const auto& dock : docks) {
            dock->closeWriteChannel();
            if (!dock->waitForFinished()) {
                dock->kill();
                dock->waitForFinished();
            }
        }
    }

    // A dock along `edge` of `area` (the whole screen when empty) that reserves `thickness`
    // pixels of it; nullptr when it did not come up.
    QProcess* startDock(const char* edge, int thickness, const QRect& area = {}) {
        auto& dock = *docks.emplace_back(std::make_unique<QProcess>());
        dock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{QString::fromLatin1(edge), QString::number(thickness)};
        if (!area.isEmpty()) {
            arguments << QString::number(area.x()) << QString::number(area.y())
                      << QString::number(area.width()) << QString::number(area.height());
        }
        dock.start(QStringLiteral(PELLORA_TEST_PROGRAMS_DIR "/dock-window"), arguments);
        return answer(dock) == "ready" ? &dock : nullptr;
    }

    // Sends `command` and waits until the server has it.
    static bool tell(QProcess& dock, const QByteArray& command) {
        dock.write(command + '\n');
        return answer(dock) == "ok";
    }

    static QByteArray answer(QProcess& dock) {
        test::waitUntil([&] { return dock.canReadLine() || dock.state() == QProcess::NotRunning; });
        return dock.readLine().trimmed();
    }

    // Waits until the primary screen's visible frame is `visible`; the last one seen otherwise.
    ScreenRect waitForVisible(const ScreenRect& visible) {
        ScreenRect seen;
        test::waitUntil([&] {
            const auto all = screens.screens();
            seen = all.empty() ? ScreenRect{} : all.front().visibleFrame;
            return seen == visible;
        });
        return seen;
    }

    XcbScreens screens;
    std::vector<std::unique_ptr<QProcess>> docks;
};

TEST_F(ScreensDisplayTest, ADockReservesItsEdgeAndUnmappingItGivesTheEdgeBack) {
    struct Case {
        const char* edge;
        int thickness;
        ScreenRect visible;
        DockEdge dockEdge;
    };
    const Case cases[] = {
        {"bottom", 48, {0, 48, 1280, 752}, DockEdge::bottom},
        {"left", 64, {64, 0, 1216, 800}, DockEdge::left},
        {"right", 56, {0, 0, 1224, 800}, DockEdge::right},
    };
    ASSERT_EQ(screens.screens().size(), 1u);
    ASSERT_EQ(screens.screens().front().frame, frame);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        QSignalSpy changed(&screens, &platform::Screens::changed);
        QProcess* dock = startDock(c.edge, c.thickness);
        ASSERT_TRUE(dock);
        EXPECT_EQ(waitForVisible(c.visible), c.visible);
        EXPECT_TRUE(test::waitUntil([&] { return !changed.isEmpty(); }));
        const platform::Screens::Screen screen = screens.screens().front();
        EXPECT_EQ(screen.frame, frame);
        EXPECT_EQ(DockGeometry::dockEdge(screen), c.dockEdge);

        changed.clear();
        ASSERT_TRUE(tell(*dock, "unmap"));
        EXPECT_TRUE(test::waitUntil([&] { return !changed.isEmpty(); }));
        EXPECT_EQ(waitForVisible(frame), frame);
        dock->closeWriteChannel();
        dock->waitForFinished();
    }
}

TEST_F(ScreensDisplayTest, AStrutChangedOnAMappedDockIsSeen) {
    QProcess* dock = startDock("bottom", 30);
    ASSERT_TRUE(dock);
    ASSERT_EQ(waitForVisible({0, 30, 1280, 770}), ScreenRect(0, 30, 1280, 770));
    QSignalSpy changed(&screens, &platform::Screens::changed);
    ASSERT_TRUE(tell(*dock, "strut bottom 70"));
    EXPECT_TRUE(test::waitUntil([&] { return !changed.isEmpty(); }));
    EXPECT_EQ(screens.screens().front().visibleFrame, ScreenRect(0, 70, 1280, 730));

    // Mapped again after a while away, it reserves its edge again.
    ASSERT_TRUE(tell(*dock, "unmap"));
    ASSERT_EQ(waitForVisible(frame), frame);
    ASSERT_TRUE(tell(*dock, "map"));
    EXPECT_EQ(waitForVisible({0, 70, 1280, 730}), ScreenRect(0, 70, 1280, 730));
}

TEST_F(ScreensDisplayTest, DocksOnSeveralEdgesAddUp) {
    ASSERT_TRUE(startDock("bottom", 60));
    ASSERT_TRUE(startDock("left", 50));
    ASSERT_TRUE(startDock("top", 100));
    const ScreenRect visible{50, 60, 1230, 640};
    EXPECT_EQ(waitForVisible(visible), visible);
    // The top panel, thicker than the others, stands for the menu bar, never for the Dock.
    EXPECT_EQ(DockGeometry::dockEdge(screens.screens().front()), DockEdge::bottom);
}

TEST_F(ScreensDisplayTest, WindowsThatReserveNothingComeAndGoUntold) {
    QSignalSpy changed(&screens, &platform::Screens::changed);
    const auto listed = [] {
        QProcess list;
        list.start(QStringLiteral("wmctrl"), {QStringLiteral("-l")});
        return list.waitForFinished() && list.readAll().contains("pellora-plain");
    };
    QProcess terminal;
    terminal.start(QStringLiteral("xterm"), {QStringLiteral("-T"), QStringLiteral("pellora-plain"),
                                             QStringLiteral("-e"), QStringLiteral("sleep 600")});
    ASSERT_TRUE(test::waitUntil(listed));
    terminal.kill();
    terminal.waitForFinished();
    ASSERT_TRUE(test::waitUntil([&] { return !listed(); }));
    // A second is far longer than the window manager's word takes to reach this connection.
    EXPECT_FALSE(test::waitUntil([&] { return !changed.isEmpty(); }, 1000));

    ASSERT_TRUE(startDock("bottom", 40));
    EXPECT_TRUE(test::waitUntil([&] { return !changed.isEmpty(); }));
    EXPECT_EQ(screens.screens().front().visibleFrame, ScreenRect(0, 40, 1280, 760));
}

TEST_F(ScreensDisplayTest, EachOfTwoMonitorsHasItsOwnDockAndVisibleFrame) {
    // The primary on the lower right, the other above and to the left of it.
    Monitors monitors;
    ASSERT_TRUE(monitors.set("PELLORA-A", true, QRect(640, 400, 640, 400), true));
    ASSERT_TRUE(monitors.set("PELLORA-B", false, QRect(0, 0, 640, 400), false));
    ASSERT_TRUE(test::waitUntil([&] {
        const auto all = screens.screens();
        return all.size() == 2 && all[0].name == QStringLiteral("PELLORA-A") &&
               all[1].name == QStringLiteral("PELLORA-B");
    }));
    EXPECT_EQ(screens.screens()[0].frame, ScreenRect(640, 0, 640, 400));
    EXPECT_EQ(screens.screens()[1].frame, ScreenRect(0, 400, 640, 400));

    // Both docks sit on inner edges, where a single work area for the desktop loses them.
    ASSERT_TRUE(startDock("left", 50, QRect(640, 400, 640, 400)));
    ASSERT_TRUE(startDock("bottom", 40, QRect(0, 0, 640, 400)));
    const ScreenRect visibleA{690, 0, 590, 400};
    const ScreenRect visibleB{0, 440, 640, 360};
    ASSERT_TRUE(test::waitUntil([&] {
        const auto all = screens.screens();
        return all.size() == 2 && all[0].visibleFrame == visibleA &&
               all[1].visibleFrame == visibleB;
    })) << testing::PrintToString(screens.screens());
    const std::vector<platform::Screens::Screen> all = screens.screens();
    EXPECT_EQ(DockGeometry::dockEdge(all[0]), DockEdge::left);
    EXPECT_EQ(DockGeometry::dockEdge(all[1]), DockEdge::bottom);

    // The pointer over the upper monitor's Dock, 10 pixels above that monitor's lower edge.
    ASSERT_TRUE(movePointer(20, 390));
    ASSERT_TRUE(test::waitUntil([&] { return screens.pointer() == QPointF(20, 409); }));
    EXPECT_FALSE(all[0].frame.contains(screens.pointer()));
    ASSERT_TRUE(all[1].frame.contains(screens.pointer()));
    const std::optional<QPointF> anchor = DockGeometry::mouseOverDock(all[1], screens.pointer());
    ASSERT_TRUE(anchor);
    const QSizeF size{600, 340};
    const QPointF origin = DockGeometry::panelOrigin(size, anchor, all[1]);
    EXPECT_EQ(origin, QPointF(0, 448));
    // 8 pixels above that Dock, whose top is at 360 in Qt.
    EXPECT_EQ(screens.coordinates().toQt(origin, size), QRect(0, 12, 600, 340));
}

TEST_F(ScreensDisplayTest, TheMainScreenIsTheOneUnderTheActiveWindow) {
    Monitors monitors;
    ASSERT_TRUE(monitors.set("PELLORA-A", true, QRect(640, 400, 640, 400), true));
    ASSERT_TRUE(monitors.set("PELLORA-B", false, QRect(0, 0, 640, 400), false));
    ASSERT_TRUE(test::waitUntil([&] { return screens.screens().size() == 2; }));
    const auto mainName = [&] {
        const auto main = screens.mainScreen();
        return main ? main->name : QString();
    };
    // No active window: the primary.
    EXPECT_EQ(mainName(), QStringLiteral("PELLORA-A"));

    QProcess xterm;
    xterm.start(QStringLiteral("xterm"),
                {QStringLiteral("-name"), QStringLiteral("main-screen"),
                 QStringLiteral("-geometry"), QStringLiteral("40x5+20+20")});
    QString id;
    ASSERT_TRUE(test::waitUntil([&] {
        QProcess search;
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--classname"),
                      QStringLiteral("main-screen")});
        search.waitForFinished();
        id = QString::fromLatin1(search.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
        return !id.isEmpty();
    }));
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id}),
              0);
    EXPECT_TRUE(test::waitUntil([&] { return mainName() == QStringLiteral("PELLORA-B"); }))
        << mainName().toStdString();
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("windowmove"), QStringLiteral("--sync"), id,
                                 QStringLiteral("800"), QStringLiteral("500")}),
              0);
    EXPECT_TRUE(test::waitUntil([&] { return mainName() == QStringLiteral("PELLORA-A"); }))
        << mainName().toStdString();
    xterm.terminate();
    xterm.waitForFinished();
}

TEST_F(ScreensDisplayTest, ThePointerIsReadInYUpPoints) {
    // xdotool puts the pointer on a pixel; Qt counts rows from the top, the screens from the
    // bottom, so the lowest row is 0.
    ASSERT_TRUE(movePointer(300, 799));
    EXPECT_TRUE(test::waitUntil([&] { return screens.pointer() == QPointF(300, 0); }))
        << screens.pointer().x() << ", " << screens.pointer().y();
}

TEST_F(ScreensDisplayTest, ALostServerCostsNoTimeAndIsReachedAgainWhenItReturns) {
    ExtraServer server;
    ASSERT_TRUE(server.start());
    std::unique_ptr<XcbScreens> lonely;
    {
        test::ScopedEnvironment environment;
        environment.set("DISPLAY", server.name());
        lonely = std::make_unique<XcbScreens>();
    }
    QSignalSpy changed(lonely.get(), &platform::Screens::changed);
    server.kill();
    EXPECT_TRUE(test::waitUntil([&] { return !changed.isEmpty(); }));

    // A dead connection's socket reads as ready for ever; nothing may keep turning on it.
    const std::clock_t before = std::clock();
    QTest::qWait(1000);
    EXPECT_LT(static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC, 0.3);
    EXPECT_EQ(changed.size(), 1);

    // Without its X server it still answers, with what Qt knows.
    QScreen* primary = QGuiApplication::primaryScreen();
    const platform::ScreenCoordinates convert(primary->geometry());
    ASSERT_FALSE(lonely->screens().empty());
    EXPECT_EQ(lonely->screens().front().visibleFrame,
              convert.fromQt(QRectF(primary->availableGeometry())));

    ASSERT_TRUE(server.start(server.number()));
    EXPECT_TRUE(test::waitUntil(
        [&] {
            lonely->screens();
            return changed.size() == 2;
        },
        3 * 1000 * XcbScreens::reconnectInterval.count()));
}

// Root-window properties set by hand, as a window manager would set them.
class RootProperties {
public:
    explicit RootProperties(const QString& display)
        : connection_(xcb_connect(display.toLocal8Bit().constData(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~RootProperties() { xcb_disconnect(connection_); }
    RootProperties(const RootProperties&) = delete;
    RootProperties& operator=(const RootProperties&) = delete;

    // A check window that names itself, as a running window manager's does.
    void announceWindowManager() {
        const xcb_window_t check = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, check, root_, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        set(check, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {check});
        set(root_, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {check});
    }
    void set(const char* name, xcb_atom_t type, const std::vector<uint32_t>& values) {
        set(root_, name, type, values);
    }
    void remove(const char* name) {
        xcb_delete_property(connection_, root_, intern(name));
        sync();
    }

private:
    void set(xcb_window_t window, const char* name, xcb_atom_t type,
             const std::vector<uint32_t>& values) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, intern(name), type, 32,
                            static_cast<uint32_t>(values.size()), values.data());
        sync();
    }
    xcb_atom_t intern(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return atom;
    }
    void sync() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_NONE;
};

TEST_F(ScreensDisplayTest, TheWorkAreaStandsInForAClientListThatCannotBeRead) {
    ExtraServer server;
    ASSERT_TRUE(server.start());
    RootProperties root(server.name());
    std::unique_ptr<XcbScreens> own;
    {
        test::ScopedEnvironment environment;
        environment.set("DISPLAY", server.name());
        own = std::make_unique<XcbScreens>();
    }
    const auto visible = [&] { return own->screens().front().visibleFrame; };
    // A dock on the session's display, so that what Qt says differs from every work area here.
    QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_TRUE(startDock("right", 100));
    ASSERT_TRUE(
        test::waitUntil([&] { return primary->availableGeometry() == QRect(0, 0, 1180, 800); }));
    const ScreenRect qtAvailable = platform::ScreenCoordinates(primary->geometry())
                                       .fromQt(QRectF(primary->availableGeometry()));

    // Without a window manager, a work area left behind says nothing.
    root.set("_NET_WORKAREA", XCB_ATOM_CARDINAL, {0, 0, 1280, 800, 0, 30, 1280, 770});
    root.set("_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL, {1});
    EXPECT_EQ(visible(), qtAvailable);
    // With one and no client list: the current desktop's work area.
    root.announceWindowManager();
    EXPECT_EQ(visible(), ScreenRect(0, 0, 1280, 770));
    // A desktop past the end of the list: the first one's.
    root.set("_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL, {7});
    EXPECT_EQ(visible(), frame);
    // A client list, even empty, is read instead.
    root.set("_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL, {1});
    root.set("_NET_CLIENT_LIST", XCB_ATOM_WINDOW, {});
    EXPECT_EQ(visible(), frame);
    // Neither: what Qt says.
    root.remove("_NET_CLIENT_LIST");
    root.remove("_NET_WORKAREA");
    EXPECT_EQ(visible(), qtAvailable);
}

}  // namespace
}  // namespace pellora
