/*
 * Drives the tray item on a real display in three settings: with a StatusNotifier host, with an
 * XEmbed tray, and with no tray at all. In the host tests the host comes first, then the
 * controller or the built program, and commands follow only after the host has reported the
 * registration. Menus opened on screen are waited for and then given a short pause before a
 * screenshot or a key press. Hosts and trays belong to a single test or case, so the next one does
 * not inherit them.
 */
#include "shell/StatusBarController.h"

#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "shell/SettingsWindow.h"
#include "shell/Symbols.h"
#include "store/Notifications.h"
#include "support/QtPrinting.h"
#include "support/TestContext.h"
#include "support/TrayHost.h"
#include "support/Waiting.h"
#include "support/Xdotool.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryFile>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include <unistd.h>
#include <xcb/xcb.h>

namespace pellora {
namespace {

// Puts a whole reply on one line, so that a failed check shows everything the host said.
std::string joined(const QStringList& lines) {
    return lines.join(QStringLiteral(" | ")).toStdString();
}

const QString kPellora = QStringLiteral(PELLORA_BUNDLE_DIR "/Contents/MacOS/Pellora");

// Standard error of this process, caught in a file while it lives.
class CapturedStandardError {
public:
    // The flush sends text already buffered to the old destination. Redirecting the descriptor
    // itself, not a C++ stream, also catches what Qt and C libraries write.
    CapturedStandardError() {
        file_.open();
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_.handle(), STDERR_FILENO);
    }
    // A test that leaves early still gets its standard error back. The temporary file is destroyed
    // only after this body has run, so the descriptor no longer points to it by then.
    ~CapturedStandardError() { restore(); }

    // Capture ends with the first call. The duplicated descriptor shares its offset with the file,
    // which is therefore at the end of the written text, and reading has to start again from 0.
    QByteArray text() {
        restore();
        file_.seek(0);
        return file_.readAll();
    }

private:
    void restore() {
        if (saved_ >= 0) {
            // Text still buffered belongs to the capture, so it must be flushed before the
            // descriptor is switched back.
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            // The value -1 marks the capture as finished, so the destructor does nothing after
            // text() has already restored the descriptor.
            saved_ = -1;
        }
    }

    QTemporaryFile file_;
    int saved_ = -1;
};

using test::TrayHost;

class StatusBarDisplayTest : public test::ContextTest {
protected:
    std::unique_ptr<StatusBarController> makeController() {
        const auto bundle = platform::Bundle::open(QStringLiteral(PELLORA_BUNDLE_DIR));
        EXPECT_TRUE(bundle.has_value());
        auto controller = std::make_unique<StatusBarController>(
            services.get<platform::NotificationCenter>(), services.get<SettingsWindowRegistry>(),
            *bundle, services.get<Symbols>());
        // The controller is built directly and not through startUp(), so the test shows the item
        // itself.
        controller->statusItem()->show();
        return controller;
    }

    // Only names passed here end up in posted, so a test must subscribe to each notice whose
    // absence it wants to prove.
    void record(QLatin1String name) {
        services.get<platform::NotificationCenter>().addObserver(
            name, [this](const platform::Notification& notice) { posted.append(notice.name); });
    }

    static void screenshot(const QString& name) {
        QDir().mkpath(QStringLiteral(PELLORA_SCREENSHOTS_DIR));
        // Window 0 stands for the whole screen, so a tray drawn by another process is in the
        // picture too. The picture is only saved, not compared with anything.
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        EXPECT_TRUE(shot.save(QStringLiteral(PELLORA_SCREENSHOTS_DIR "/") + name));
    }

    QStringList posted;
};

TEST_F(StatusBarDisplayTest, TheItemRegistersWithTheHostAndServesItsMenu) {
    TrayHost host;
    ASSERT_TRUE(host.isReady());
    record(showPanelNotification);
    record(closePanelNotification);
    int made = 0;
    std::unique_ptr<QWidget> settingsWindow;
    // The factory captures the counter and the window by reference. Both are declared before the
    // controller, so they outlive it.
    services.get<SettingsWindowRegistry>().setWindowFactory([&] {
        ++made;
        settingsWindow = std::make_unique<QWidget>();
        return settingsWindow.get();
    });

    const auto controller = makeController();
    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    ASSERT_TRUE(host.waitFor(QStringLiteral("registered ")).has_value());

    const QStringList item = host.ask(QStringLiteral("item"));
    EXPECT_TRUE(item.contains(QStringLiteral("tooltip\tPellora"))) << joined(item);
    EXPECT_TRUE(item.contains(QStringLiteral("menu\t/MenuBar"))) << joined(item);
    const QStringList icons = item.filter(QStringLiteral("icons\t"));
    ASSERT_EQ(icons.size(), 1) << joined(item);
    // Splitting at tabs and spaces compares whole words. In "24x24 48x48" the first word matches,
    // whereas a search for the text alone would also accept "124x24".
    EXPECT_TRUE(icons.first()
                    .split(QRegularExpression(QStringLiteral("[\t ]")))
                    .contains(QStringLiteral("24x24")))
        << joined(item);

    // Every entry as the panel reads it; the symbols are drawn in the palette's text colour.
    const QString colour = controller->symbolColor().name();
    const QStringList menu = host.ask(QStringLiteral("menu"));
    ASSERT_EQ(menu.size(), 4) << joined(menu);
    const QStringList groups = menu[0].split(QLatin1Char('\t'));
    const QStringList settings = menu[1].split(QLatin1Char('\t'));
    const QStringList quit = menu[3].split(QLatin1Char('\t'));
    // A row has five fields separated by tabs, and those checked are title (2), shortcut (3) and
    // symbol colour (4). The counts are asserted first so that the indexes below are valid.
    ASSERT_EQ(groups.size(), 5) << joined(menu);
    ASSERT_EQ(settings.size(), 5) << joined(menu);
    ASSERT_EQ(quit.size(), 5) << joined(menu);
    EXPECT_EQ(groups[2], QStringLiteral("Groups"));
    EXPECT_EQ(groups[3], QString());
    EXPECT_TRUE(groups[4].endsWith(colour)) << joined(menu);
    EXPECT_EQ(settings[2], QStringLiteral("Settings"));
    // The host spells the modifier out: the menu's "Ctrl+," arrives as "Control+,".
    EXPECT_EQ(settings[3], QStringLiteral("Control+,"));
    EXPECT_TRUE(settings[4].endsWith(colour)) << joined(menu);
    EXPECT_TRUE(menu[2].startsWith(QLatin1String("separator\t"))) << joined(menu);
    EXPECT_EQ(quit[2], QStringLiteral("Quit Pellora"));
    EXPECT_EQ(quit[3], QStringLiteral("Control+Q"));
    EXPECT_EQ(quit[4], QStringLiteral("none"));

    EXPECT_EQ(host.ask(QStringLiteral("click Groups")),
              QStringList{QStringLiteral("clicked Groups")});
    ASSERT_TRUE(test::waitUntil([&] { return !posted.isEmpty(); }));
    // The wait above ends at the first notice. This pause leaves time for an unwanted second one,
    // such as a close, to arrive before the list is compared.
    QTest::qWait(200);
    EXPECT_EQ(posted, QStringList{showPanelNotification});

    posted.clear();
    EXPECT_EQ(host.ask(QStringLiteral("click Settings")),
              QStringList{QStringLiteral("clicked Settings")});
    ASSERT_TRUE(test::waitUntil([&] { return settingsWindow && settingsWindow->isVisible(); }));
    EXPECT_EQ(posted, QStringList{closePanelNotification});
    EXPECT_EQ(made, 1);
}

TEST_F(StatusBarDisplayTest, ALeftClickPopsTheMenuUp) {
    TrayHost host;
    ASSERT_TRUE(host.isReady());
    const auto controller = makeController();
    ASSERT_TRUE(host.waitFor(QStringLiteral("registered ")).has_value());
    // The menu opens where the pointer is, so the pointer is put at a known place before the item
    // is activated.
    ASSERT_TRUE(
        test::xdotool({QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("40")}));

    EXPECT_TRUE(host.ask(QStringLiteral("activate")).isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return controller->menu()->isVisible(); }));
    QTest::qWait(300);
    screenshot(QStringLiteral("tray-menu.png"));
    // A menu whose corner is exactly at (900, 40) contains (901, 41). Testing one pixel further in
    // avoids depending on how the edge itself is counted.
    EXPECT_TRUE(controller->menu()->geometry().contains(QPoint(901, 41)))
        << "the menu opens at the pointer";
    // An open popup grabs mouse and keyboard, so it is closed before the test ends.
    controller->menu()->hide();
}

// The built program: its menu over the bus, and both ways out of it end it cleanly.
TEST_F(StatusBarDisplayTest, TheProgramQuitsFromItsMenu) {
    struct Case {
        const char* name;
        bool byShortcut;
    };
    for (const Case& c :
         {Case{"Quit Pellora clicked", false}, Case{"Ctrl+Q in the open menu", true}}) {
        SCOPED_TRACE(c.name);
        // A new host for each case means that the registration it reports comes from the program
        // started below, not from the case before.
        TrayHost host;
        ASSERT_TRUE(host.isReady());
        QProcess program;
        program.setWorkingDirectory(QDir::homePath());
        program.start(kPellora, {});
        ASSERT_TRUE(program.waitForStarted(5000));
        const std::optional<QString> registered = host.waitFor(QStringLiteral("registered "));
        ASSERT_TRUE(registered.has_value());
        EXPECT_EQ(host.ask(QStringLiteral("menu")).size(), 4);

        if (c.byShortcut) {
            EXPECT_TRUE(host.ask(QStringLiteral("activate")).isEmpty());
            // The menu holds the keyboard once it is up.
            ASSERT_TRUE(test::waitUntil([&] {
                // The search succeeds once this process has a visible window.
                return test::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--pid"),
                                      QString::number(program.processId())});
            }));
            QTest::qWait(300);
            screenshot(QStringLiteral("tray-menu-program.png"));
            // Without a window argument the key goes to whatever holds the keyboard, which is why
            // the menu had to be up first.
            ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")}));
        } else {
            EXPECT_EQ(host.ask(QStringLiteral("click Quit Pellora")),
                      QStringList{QStringLiteral("clicked Quit Pellora")});
        }
        ASSERT_TRUE(test::waitUntil([&] { return program.state() == QProcess::NotRunning; }));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(program.readAllStandardError().toStdString(), "");
        // This takes the second word of the line: from "registered A B" it gets "A". The host must
        // then report the same service as gone, so the item has left the bus along with the
        // program.
        const QString service = registered->section(QLatin1Char(' '), 1, 1);
        EXPECT_TRUE(host.waitFor(QStringLiteral("unregistered ") + service).has_value());
    }
}

// Whether a tray of the older kind (XEmbed) holds the screen's tray selection.
bool xembedTrayRuns() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    bool owned = false;
    // xcb_connect() returns an object even when it fails, so the error has to be asked for, and
    // the connection is released in both cases.
    if (!xcb_connection_has_error(connection)) {
        const QByteArray name = "_NET_SYSTEM_TRAY_S0";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr);
        if (atom) {
            xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
                connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
            // A reply with no owner means that the selection exists by name but no tray has
            // claimed it.
            owned = owner && owner->owner != XCB_NONE;
            // XCB replies are allocated with malloc and belong to the caller. Freeing a null owner
            // is allowed.
            std::free(owner);
            std::free(atom);
        }
    }
    xcb_disconnect(connection);
    return owned;
}

// Without a StatusNotifierWatcher the item goes into an XEmbed tray (Debian's trayer here);
// a left click on it pops the menu up there, as the right click does.
TEST_F(StatusBarDisplayTest, InAnXEmbedTrayEitherClickOpensTheMenu) {
    QProcess tray;
    tray.start(QStringLiteral("trayer"),
               {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                QStringLiteral("--height"), QStringLiteral("32")});
    ASSERT_TRUE(tray.waitForStarted(5000));
    // The tray process may be running before it has claimed the selection, so the controller is
    // made only once an icon has somewhere to go.
    ASSERT_TRUE(test::waitUntil(xembedTrayRuns));

    const auto controller = makeController();
    // Until it is embedded the icon sits at the origin; the tray is at the top right.
    ASSERT_TRUE(test::waitUntil([&] {
        const QRect icon = controller->statusItem()->geometry();
        return !icon.isEmpty() && icon.x() > 0;
    }));
    const QPoint centre = controller->statusItem()->geometry().center();
    // In X, button 1 is the left one and button 3 the right one.
    for (const char* button : {"1", "3"}) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(test::xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                                   QString::number(centre.y()), QStringLiteral("click"),
                                   QString::fromLatin1(button)}));
        ASSERT_TRUE(test::waitUntil([&] { return controller->menu()->isVisible(); }));
        QTest::qWait(300);
        if (*button == '1') {
            screenshot(QStringLiteral("tray-xembed-menu.png"));
        }
        // The menu must be closed again, or the wait after the second click would succeed on the
        // menu left from the first.
        controller->menu()->hide();
    }
    tray.terminate();
    // The tray gets time to leave, because a later test expects a display without one.
    tray.waitForFinished(5000);
}

// No watcher and no XEmbed tray on this display: no window appears and Qt says nothing.
TEST_F(StatusBarDisplayTest, WithoutATrayNothingIsShownOrPrinted) {
    // Capture starts before the availability check, so anything Qt prints while looking for a tray
    // counts as well.
    CapturedStandardError standardError;
    EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    const auto controller = makeController();
    QTest::qWait(1000);
    // This list includes hidden widgets, among them the controller's menu, so visibility is what
    // is tested and not existence.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(widget->isVisible()) << widget->metaObject()->className();
    }
    EXPECT_EQ(standardError.text().toStdString(), "");
}

}  // namespace
}  // namespace pellora
