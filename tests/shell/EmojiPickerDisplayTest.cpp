/*
 * Checks the emoji picker with a real pointer: the xdotool program moves it and clicks on the X
 * display, and the test watches the button's state and the chosen value. After a click the test
 * waits for the state to change before it goes on, because the event may reach the application
 * after xdotool has finished. Along the way it saves images of the screen and of the full palette.
 */
#include "shell/EmojiPickerButton.h"

#include "shell/EmojiPickerView.h"
#include "shell/Popover.h"
#include "support/QtPrinting.h"
#include "support/Waiting.h"

#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// How long a click that should do nothing is given to do something anyway.
constexpr int quietMs = 300;

// Real clicks through the X server, so that the window system's popup handling is the one in
// play.
class EmojiPickerDisplayTest : public ::testing::Test {
protected:
    EmojiPickerDisplayTest() {
        window.setWindowTitle(QStringLiteral("Emoji picker"));
        window.resize(420, 460);
        // The button reads and writes `value` through the two lambdas, so a test can follow the
        // selection there. `window` is the parent and deletes the button.
        button = new EmojiPickerButton(
            {[this] { return value; }, [this](const QString& v) { value = v; }}, &window);
        button->move(40, 20);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    static bool xdotool(const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral("xdotool"), arguments);
        // On a timeout the process is killed and waited for, since a QProcess should not be
        // destroyed while its program still runs.
        if (!test::waitUntil([&] { return process.state() == QProcess::NotRunning; })) {
            process.kill();
            process.waitForFinished();
            return false;
        }
        // The exit code is valid only after a normal exit, so both are checked.
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    static bool clickAt(QWidget* widget) {
        // xdotool works in screen coordinates, not in those of the widget.
        const QPoint centre = widget->mapToGlobal(widget->rect().center());
        return xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                        QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")});
    }

    static QAbstractButton* cellFor(QWidget* picker, const QString& emoji) {
        for (QAbstractButton* cell : picker->findChildren<QAbstractButton*>()) {
            if (cell->text() == emoji) {
                return cell;
            }
        }
        return nullptr;
    }

    void screenshot(const QString& name) {
        QDir().mkpath(QStringLiteral(PELLORA_SCREENSHOTS_DIR));
        // Takes the whole screen, because the picker is a window of its own and would be missing
        // from a grab of the main window.
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        EXPECT_TRUE(shot.save(QStringLiteral(PELLORA_SCREENSHOTS_DIR "/") + name));
    }

    QString value = QStringLiteral("📁");
    QWidget window;
    EmojiPickerButton* button;
};

TEST_F(EmojiPickerDisplayTest, ACellClickPicksAndTheButtonClickCloses) {
    ASSERT_TRUE(clickAt(button));
    ASSERT_TRUE(test::waitUntil([&] { return button->showPicker(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button->picker()));
    QTest::qWait(100);
    screenshot(QStringLiteral("emoji-picker.png"));

    // The rocket stands in two categories; cellFor() returns the first match in child order.
    QAbstractButton* cell = cellFor(button->picker(), QStringLiteral("🚀"));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(clickAt(cell));
    ASSERT_TRUE(test::waitUntil([&] { return !button->showPicker(); }));
    EXPECT_EQ(value, QStringLiteral("🚀"));

    // The click on the button that closes the picker does not open it again.
    ASSERT_TRUE(clickAt(button));
    ASSERT_TRUE(test::waitUntil([&] { return button->showPicker(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button->picker()));
    // The whole palette, the pick highlighted in both its categories.
    auto* view = button->picker()->findChild<EmojiPickerView*>();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->widget()->grab().save(QStringLiteral(PELLORA_SCREENSHOTS_DIR "/") +
                                            QStringLiteral("emoji-picker-palette.png")));
    ASSERT_TRUE(clickAt(button));
    ASSERT_TRUE(test::waitUntil([&] { return !button->showPicker(); }));
    // A wrongly reopened picker could appear a moment after the close, so the state is checked
    // again once that time has passed.
    QTest::qWait(quietMs);
    EXPECT_FALSE(button->showPicker());
    EXPECT_EQ(value, QStringLiteral("🚀"));

    // A click elsewhere closes it too, and picks nothing.
    ASSERT_TRUE(clickAt(button));
    ASSERT_TRUE(test::waitUntil([&] { return button->showPicker(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button->picker()));
    // A fixed screen position instead of a widget's centre. The pick made earlier has to survive
    // this click.
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("5"),
                         QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(test::waitUntil([&] { return !button->showPicker(); }));
    EXPECT_EQ(value, QStringLiteral("🚀"));
}

}  // namespace
}  // namespace pellora
