/*
 * Checks the tray item and its menu inside the test process: the menu data is compared with the
 * QActions built from it, then entries are triggered and the tests look at which notifications
 * were posted and whether a settings window was made. The fixture subscribes a recorder to the
 * notification centre while it is constructed, so whatever a controller posts later in the test is
 * on record. Image tests render the same symbol through the Symbols service and compare pixels.
 * The last two tests go through startUp() instead of the constructor, because they check whether
 * and when an item is made.
 */
#include "shell/StatusBarController.h"

#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "shell/SettingsWindow.h"
#include "shell/Symbols.h"
#include "store/Notifications.h"
#include "support/InstalledApplications.h"
#include "support/QtPrinting.h"
#include "support/TestContext.h"
#include "support/Waiting.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QProcess>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using Action = StatusBarMenuItem::Action;

const QString gridSymbol = QStringLiteral("square.grid.2x2");

// Every notice the program posts, by name, in order.
class AllNotices {
public:
    // The observers capture this, so the object must stay at one address for as long as the centre
    // may post. As a member of the fixture it does.
    explicit AllNotices(platform::NotificationCenter& center) {
        for (const QLatin1String name :
             {showPanelNotification, closePanelNotification, selectGroupShortcutNotification,
              selectGroupByIDNotification, panelDesiredSizeChangedNotification}) {
            center.addObserver(
                name, [this](const platform::Notification& notice) { names.append(notice.name); });
        }
    }

    QStringList names;
};

class StatusBarControllerTest : public test::ContextTest {
protected:
    // A bundle folder in the temporary home; `trayIcon` is written as its TrayIcon.svg unless
    // it is null.
    platform::Bundle bundleWith(const char* trayIcon) {
        // The folder lies under the home directory, so the test relies on the fixture having
        // pointed that at a temporary place.
        const QString path = QDir::homePath() + QStringLiteral("/Pellora.app");
        QDir().mkpath(path + QStringLiteral("/Contents/Resources"));
        // Null leaves Resources without the file, while an empty string would still create an
        // empty TrayIcon.svg.
        if (trayIcon) {
            QFile file(path + QStringLiteral("/Contents/Resources/TrayIcon.svg"));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            // This overload of write() stops at the first zero byte, so an asset passed in must
            // not contain one. The file is closed at the end of the block, which puts its content
            // on disk before the bundle is handed out.
            file.write(trayIcon);
        }
        return platform::Bundle(path, {});
    }

    // Without an argument the bundle has no TrayIcon, so the item shows the grid symbol. Tests
    // that compare pixels can then rely on a known image.
    std::unique_ptr<StatusBarController> makeController(const char* trayIcon = nullptr) {
        return std::make_unique<StatusBarController>(services.get<platform::NotificationCenter>(),
                                                     services.get<SettingsWindowRegistry>(),
                                                     bundleWith(trayIcon), services.get<Symbols>());
    }

    // The action of the menu with that title.
    static QAction* actionTitled(const StatusBarController& controller, const QString& title) {
        // Titles must match exactly, and the first match wins.
        for (QAction* action : controller.menu()->actions()) {
            if (action->text() == title) {
                return action;
            }
        }
        // The ASSERT macros work only in functions that return void, so the failure is recorded
        // here and null is returned. Callers use the result at once, so they must ask for a title
        // the menu has.
        ADD_FAILURE() << "no menu entry " << title.toStdString();
        return nullptr;
    }

    // Settings windows come from a factory that counts them.
    void makeSettingsWindows() {
        // The factory gives out a plain pointer while the fixture keeps ownership. Another call
        // would destroy the window made before it, so madeWindow is the latest window and made
        // tells how many there were.
        services.get<SettingsWindowRegistry>().setWindowFactory([this] {
            ++made;
            madeWindow = std::make_unique<QWidget>();
            return madeWindow.get();
        });
    }

    // QImage equality compares the format as well as the pixels. This helper and symbolImage()
    // therefore convert to the same format, without which equal pictures could compare as
    // different.
    static QImage trayImage(const StatusBarController& controller) {
        return controller.statusItem()
            ->icon()
            .pixmap(StatusBarController::iconSize)
            .toImage()
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    QImage symbolImage(const QString& symbol, int size, const QColor& color) {
        return services.get<Symbols>()
            .image(symbol, size, color)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    // The base class is constructed before this member, so services is ready here, and the
    // recorder is listening before a test body builds its controller.
    AllNotices notices{services.get<platform::NotificationCenter>()};
    int made = 0;
    std::unique_ptr<QWidget> madeWindow;
};

// An empty symbol means that the entry must have no icon, and an empty key sequence that it must
// have no shortcut.
struct ExpectedRow {
    Action action;
    const char* title;
    const char* symbol;
    QKeySequence shortcut;
};

const ExpectedRow expectedMenu[] = {
    {Action::showGroups, "Groups", "macwindow", QKeySequence()},
    {Action::openSettings, "Settings", "gear", QKeySequence(QStringLiteral("Ctrl+,"))},
    {Action::separator, "", "", QKeySequence()},
    {Action::quit, "Quit Pellora", "", QKeySequence(QStringLiteral("Ctrl+Q"))},
};

// The data and the menu the tray shows agree, row by row: titles, order, shortcuts, images.
TEST_F(StatusBarControllerTest, TheMenuIsGroupsSettingsASeparatorAndQuit) {
    const QList<StatusBarMenuItem> model = statusBarMenu();
    const auto controller = makeController();
    const QList<QAction*> shown = controller->menu()->actions();
    // Both sizes are asserted, not merely expected, because the loop uses one index for the model,
    // the actions and the table. A missing row must end the test before an index runs past the
    // end.
    ASSERT_EQ(model.size(), std::size(expectedMenu));
    ASSERT_EQ(shown.size(), std::size(expectedMenu));
    for (qsizetype i = 0; i < model.size(); ++i) {
        const ExpectedRow& row = expectedMenu[i];
        SCOPED_TRACE(row.title);
        EXPECT_EQ(model[i].action, row.action);
        EXPECT_EQ(model[i].title, QString::fromUtf8(row.title));
        EXPECT_EQ(model[i].symbol, QString::fromUtf8(row.symbol));
        EXPECT_EQ(model[i].shortcut, row.shortcut);

        EXPECT_EQ(shown[i]->isSeparator(), row.action == Action::separator);
        EXPECT_EQ(shown[i]->text(), QString::fromUtf8(row.title));
        EXPECT_EQ(shown[i]->shortcut(), row.shortcut);
        // The right side is true for an empty symbol. "gear" starts with 'g', so Settings needs an
        // icon, while the separator and Quit must have a null one.
        EXPECT_EQ(shown[i]->icon().isNull(), *row.symbol == '\0');
    }
    EXPECT_EQ(controller->statusItem()->toolTip(), QStringLiteral("Pellora"));
    EXPECT_EQ(controller->statusItem()->contextMenu(), controller->menu());
}

// The window factory is installed although no window is wanted, so that one made by mistake would
// be counted. The recorder listens to five names, so an extra notice among those fails the test
// too.
TEST_F(StatusBarControllerTest, GroupsPostsShowPanelOnly) {
    makeSettingsWindows();
    const auto controller = makeController();
    actionTitled(*controller, QStringLiteral("Groups"))->trigger();
    EXPECT_EQ(notices.names, QStringList{showPanelNotification});
    EXPECT_EQ(made, 0);
}

// Each choice closes the panel first; the second raises the window the first one made.
TEST_F(StatusBarControllerTest, SettingsChosenTwiceShowsOneWindow) {
    makeSettingsWindows();
    const auto controller = makeController();
    QAction* settings = actionTitled(*controller, QStringLiteral("Settings"));
    settings->trigger();
    settings->trigger();
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(madeWindow->isVisible());
    // The registry must still hold the first window. A second one would have replaced madeWindow
    // and raised made to 2.
    EXPECT_EQ(services.get<SettingsWindowRegistry>().window(), madeWindow.get());
    EXPECT_EQ(notices.names, (QStringList{closePanelNotification, closePanelNotification}));
}

// Qt gives a menu without a window no shortcuts; the open menu takes its key equivalents.
TEST_F(StatusBarControllerTest, CtrlCommaInTheOpenMenuOpensSettings) {
    makeSettingsWindows();
    const auto controller = makeController();
    controller->menu()->popup(QPoint(100, 100));
    ASSERT_TRUE(controller->menu()->isVisible());
    // Neither Ctrl+A nor a plain comma matches an entry, so both must leave the menu open and make
    // no window. Only the comma together with Control, sent below, may choose Settings.
    QTest::keyClick(controller->menu(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(controller->menu(), Qt::Key_Comma);
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(controller->menu()->isVisible());

    QTest::keyClick(controller->menu(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(controller->menu()->isVisible());
    EXPECT_EQ(notices.names, QStringList{closePanelNotification});
}

struct AssetCase {
    const char* name;
    const char* svg;  // null: no TrayIcon file at all
    bool drawsAsset;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// AssetCase. Failures then show the case by its name instead of its raw bytes.
void PrintTo(const AssetCase& c, std::ostream* os) {
    *os << c.name;
}

class StatusBarImage : public StatusBarControllerTest,
                       public ::testing::WithParamInterface<AssetCase> {};

// The asset is drawn in the text colour when it can be; anything else gives the grid symbol,
// never an empty item.
TEST_P(StatusBarImage, TheAssetOrElseTheGridSymbol) {
    const auto controller = makeController(GetParam().svg);
    // The colour is read from the controller, so the comparison holds under whatever palette the
    // test runs with.
    const QColor color = controller->symbolColor();
    const QImage shown = trayImage(*controller);
    ASSERT_EQ(shown.size(), QSize(24, 24));
    const QImage grid = symbolImage(gridSymbol, 24, color);
    // The two images must be equal exactly when the asset is not drawn. For "no asset" this
    // compares true with true, for "an asset" false with false.
    EXPECT_EQ(shown == grid, !GetParam().drawsAsset);
    if (GetParam().drawsAsset) {
        // The test asset is one red square over the middle: drawn there, in the text colour.
        EXPECT_EQ(QColor(shown.pixel(12, 12)), color);
        // The square covers 6 to 17 on both axes, so (1, 1) lies outside it. Zero alpha there
        // shows that the tint colours only what the asset covers and does not fill the background.
        EXPECT_EQ(qAlpha(shown.pixel(1, 1)), 0);
    }
}

// The last case is well-formed SVG without a shape in it. It shows that the fallback cannot depend
// on parsing alone: a picture that comes out blank must give the grid symbol as well.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusBarImage,
    ::testing::Values(AssetCase{"an asset",
                                "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'>"
                                "<rect x='6' y='6' width='12' height='12' fill='#ff0000'/></svg>",
                                true},
                      AssetCase{"no asset", nullptr, false},
                      AssetCase{"an asset that is not SVG", "\x89PNG\r\n\x1a\n garbage", false},
                      AssetCase{"an asset that draws nothing",
                                "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'/>",
                                false}));

TEST_F(StatusBarControllerTest, TheBundledTrayIconIsUsed) {
    const auto bundle = platform::Bundle::open(QStringLiteral(PELLORA_BUNDLE_DIR));
    ASSERT_TRUE(bundle.has_value());
    const auto url = bundle->url(QStringLiteral("TrayIcon"), QStringLiteral("svg"));
    ASSERT_TRUE(url.has_value()) << "the built bundle has its TrayIcon";
    // buttonImage() is static and takes its colour as an argument, so this test needs neither a
    // controller nor a palette.
    const QColor black(Qt::black);
    const QImage image =
        StatusBarController::buttonImage(url->toLocalFile(), services.get<Symbols>(), black);
    EXPECT_EQ(image.size(), QSize(24, 24));
    // A failure to draw the file would give the grid symbol at the same size, so the size check
    // alone would not notice it.
    EXPECT_NE(image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              symbolImage(gridSymbol, 24, black));
}

// A dark palette gives light symbols, in the menu and on the item.
TEST_F(StatusBarControllerTest, TheImagesFollowThePalettesTextColour) {
    const auto controller = makeController();
    const QColor light(0xee, 0xee, 0xee);
    QPalette dark = controller->menu()->palette();
    dark.setColor(QPalette::Text, light);
    // The palette changes after the controller has been built, so images made earlier must not be
    // kept. No event loop turn separates this from the checks, so the new colour must be in effect
    // as soon as setPalette() returns.
    controller->menu()->setPalette(dark);

    EXPECT_EQ(controller->symbolColor(), light);
    EXPECT_EQ(trayImage(*controller), symbolImage(gridSymbol, 24, light));
    // The menu's icon size belongs to the style, so it is asked for here instead of assumed.
    const int size = controller->menu()->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr,
                                                              controller->menu());
    const QImage groups = actionTitled(*controller, QStringLiteral("Groups"))
                              ->icon()
                              .pixmap(size)
                              .toImage()
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(groups, symbolImage(QStringLiteral("macwindow"), size, light));
}

TEST_F(StatusBarControllerTest, AStandaloneGroupApplicationHasNoTrayItem) {
    struct Case {
        const char* identifier;
        bool hasItem;
    };
    for (const Case& c :
         {Case{"com.ostrel.pellora", true}, Case{"com.pellora.agent.Work", false}}) {
        SCOPED_TRACE(c.identifier);
        ScopedServiceContext inner;
        // startUp() takes no arguments, so the identifier under test reaches it through the main
        // bundle installed in this inner context. The two cases differ in nothing else.
        inner.install<platform::MainBundle>(std::make_unique<platform::MainBundle>(platform::Bundle(
            QDir::homePath() + QStringLiteral("/Some.app"),
            {{QStringLiteral("CFBundleIdentifier"), QString::fromUtf8(c.identifier)}})));
        const auto controller = StatusBarController::startUp();
        EXPECT_EQ(controller != nullptr, c.hasItem);
    }
}

// Start-up does not wait for the session's tray watcher: the item is made once the watcher
// answers, or when there is none, and never for one that owns its name and stays silent.
TEST_F(StatusBarControllerTest, TheItemWaitsForTheTrayWatchersAnswerWithoutHoldingStartUp) {
    struct Case {
        const char* name;
        const char* program;  // owning org.kde.StatusNotifierWatcher; none when null
        bool hasItem;
    };
    for (const Case& c :
         {Case{"no watcher", nullptr, true}, Case{"a watcher that answers", "tray-host", true},
          Case{"a watcher that never answers", "silent-services", false}}) {
        SCOPED_TRACE(c.name);
        QProcess watcher;
        if (c.program) {
            watcher.start(test::testProgram(QString::fromUtf8(c.program)),
                          {QStringLiteral("org.kde.StatusNotifierWatcher")});
            // The helper must have reported that it is ready before the controller starts.
            // Otherwise a watcher case could run as if there were no watcher.
            ASSERT_TRUE(test::waitUntil([&] { return watcher.canReadLine(); }));
            ASSERT_EQ(watcher.readLine().trimmed().toStdString(), "ready");
        }
        const auto controller = StatusBarController::startUp();
        ASSERT_TRUE(controller);
        // The item is still missing right after startUp() in all three cases, even with no watcher
        // on the bus. That is what shows the answer is not waited for inside the call.
        EXPECT_EQ(controller->statusItem(), nullptr);
        if (c.hasItem) {
            EXPECT_TRUE(test::waitUntil([&] { return controller->statusItem() != nullptr; }));
        } else {
            // The wait runs half a second past the controller's own patience, so an item made when
            // that time runs out would be seen.
            QTest::qWait(StatusBarController::trayPatienceMs + 500);
            EXPECT_EQ(controller->statusItem(), nullptr);
        }
        // The helper gets its end of input and up to ten seconds to leave, so that the bus name
        // can be free for the next case. When no helper was started, both calls have nothing to
        // do.
        watcher.closeWriteChannel();
        watcher.waitForFinished(10000);
    }
}

}  // namespace
}  // namespace pellora
