#include "panel/DockGeometry.h"
#include "platform/linux/XcbScreens.h"
#include "support/QtPrinting.h"
#include "support/ScreenPrinting.h"
#include "support/TestContext.h"
#include "support/Waiting.h"

#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace pellora {
namespace {

using platform::ScreenRect;
using platform::XcbScreens;

// The test session's Xvfb screen.
const ScreenRect frame{0, 0, 1280, 800};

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

    // A dock along `edge` that reserves `thickness` pixels of it; nullptr when it did not come up.
    QProcess* startDock(const char* edge, int thickness) {
        auto& dock = *docks.emplace_back(std::make_unique<QProcess>());
        dock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        dock.start(QStringLiteral(PELLORA_TEST_PROGRAMS_DIR "/dock-window"),
                   {QString::fromLatin1(edge), QString::number(thickness)});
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

TEST_F(ScreensDisplayTest, ThePointerIsReadInYUpPoints) {
    // xdotool puts the pointer on a pixel; Qt counts rows from the top, the screens from the
    // bottom, so the lowest row is 0.
    ASSERT_EQ(QProcess::execute(
                  QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("799")}),
              0);
    EXPECT_TRUE(test::waitUntil([&] { return screens.pointer() == QPointF(300, 0); }))
        << screens.pointer().x() << ", " << screens.pointer().y();
}

}  // namespace
}  // namespace pellora
