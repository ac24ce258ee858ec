#include "shell/Popover.h"

#include "support/TestContext.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// Real pointer clicks through the X server: Qt hands the press that closes a pop-up on to the
// window under the pointer unless told not to.
class PopoverDisplayTest : public test::ContextTest {
protected:
    PopoverDisplayTest() {
        window.setGeometry(200, 200, 240, 120);
        button = new QPushButton(QStringLiteral("+"), &window);
        button->setGeometry(20, 20, 28, 28);
        QObject::connect(button, &QPushButton::clicked, [this] {
            ++opened;
            popover = new Popover(button);
            auto* content = new QWidget;
            content->setFixedSize(200, 100);
            popover->setContent(content);
            QObject::connect(popover, &Popover::closed, popover, &QObject::deleteLater);
            popover->popup();
        });
        window.show();
        window.activateWindow();
    }

    static void click(QPoint global) {
        const QStringList arguments{QStringLiteral("mousemove"), QString::number(global.x()),
                                    QString::number(global.y()), QStringLiteral("click"),
                                    QStringLiteral("1")};
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
    }

    bool popoverShown() const { return popover && popover->isVisible(); }

    QWidget window;
    QPushButton* button;
    QPointer<Popover> popover;
    int opened = 0;
};

TEST_F(PopoverDisplayTest, TheClickOnTheAnchorThatClosesItDoesNotReopenIt) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint onButton = button->mapToGlobal(button->rect().center());
    click(onButton);
    ASSERT_TRUE(test::waitUntil([&] { return popoverShown(); }, 10000));

    click(onButton);
    ASSERT_TRUE(test::waitUntil([&] { return !popoverShown(); }, 10000));
    // Give a replayed press and its release every chance to arrive.
    QTest::qWait(300);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(popoverShown());

    // Elsewhere outside, the click closes it too; the button then opens it again.
    click(onButton);
    ASSERT_TRUE(test::waitUntil([&] { return popoverShown(); }, 10000));
    click(window.mapToGlobal(QPoint(200, 100)));
    ASSERT_TRUE(test::waitUntil([&] { return !popoverShown(); }, 10000));
    EXPECT_EQ(opened, 2);
}

}  // namespace
}  // namespace pellora
