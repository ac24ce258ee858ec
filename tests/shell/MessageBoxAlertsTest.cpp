/*
 * Runs real modal message boxes and checks the index each one returns. Since running an alert
 * blocks until its box is closed, the test's action is queued beforehand and carried out inside
 * the box's own event loop. The action clicks a button or sends a key, which ends the box and lets
 * the call return its result.
 */
#include "shell/Alerts.h"

#include "support/QtPrinting.h"
#include "support/TestContext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace pellora {
namespace {

class MessageBoxAlertsTest : public test::ContextTest {
protected:
    // Runs the alert and lets `act` handle the box once it is up.
    int runWith(const Alert& alert, std::function<void(QMessageBox&)> act) {
        // Must be queued before run(), which does not return while the box is up. The action is
        // copied into the timer's lambda.
        QTimer::singleShot(0, [act] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            act(*box);
        });
        return MessageBoxAlerts().run(alert);
    }

    // Finds a button by its exact text and gives null when none has it.
    static QAbstractButton* button(QMessageBox& box, const QString& title) {
        for (QAbstractButton* candidate : box.buttons()) {
            if (candidate->text() == title) {
                return candidate;
            }
        }
        return nullptr;
    }

    Alert threeButtons() {
        Alert alert;
        alert.style = Alert::Style::Warning;
        alert.message = QStringLiteral("<b>Import</b> \"Work\"?");
        alert.informativeText = QStringLiteral("line one\nline two");
        alert.buttons = {QStringLiteral("Replace All"), QStringLiteral("Merge"),
                         QStringLiteral("Cancel")};
        // An index into the buttons above, here "Cancel".
        alert.cancelButton = 2;
        return alert;
    }
};

TEST_F(MessageBoxAlertsTest, TheChosenButtonsIndexIsReturned) {
    for (int index : {0, 1, 2}) {
        SCOPED_TRACE(index);
        const Alert alert = threeButtons();
        const QString title = alert.buttons.at(index);
        // The click goes by title while the result is a position, so this also checks that the
        // order of the alert's list is kept.
        EXPECT_EQ(runWith(alert, [title](QMessageBox& box) { button(box, title)->click(); }),
                  index);
    }
}

TEST_F(MessageBoxAlertsTest, EscapeChoosesTheCancelButtonAndTextStaysPlain) {
    const int chosen = runWith(threeButtons(), [](QMessageBox& box) {
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        // The tags must come through as typed, not be read as formatting.
        EXPECT_EQ(box.text(), QStringLiteral("<b>Import</b> \"Work\"?"));
        EXPECT_EQ(box.icon(), QMessageBox::Warning);
        // The first button of the list answers the Return key.
        EXPECT_EQ(box.defaultButton()->text(), QStringLiteral("Replace All"));
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&box, &escape);
    });
    EXPECT_EQ(chosen, 2);
}

TEST_F(MessageBoxAlertsTest, AnAlertWithoutButtonsOffersOk) {
    Alert alert;
    alert.message = QStringLiteral("Done");
    // The list of buttons is empty, yet the one the box adds itself counts as index 0.
    EXPECT_EQ(runWith(alert,
                      [](QMessageBox& box) {
                          ASSERT_EQ(box.buttons().size(), 1);
                          box.buttons().front()->click();
                      }),
              0);
}

}  // namespace
}  // namespace pellora
