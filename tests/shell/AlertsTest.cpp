/*
 * Checks the modal message boxes by opening them for real and answering them from inside their own
 * event loop. The helper answer() queues a callback, then calls the blocking function under test;
 * the callback copies what the box shows into a Seen and presses a button, which lets the blocking
 * call return its answer. The tests then compare both the answer and the copy.
 */
#include "shell/Alerts.h"

#include "support/QtPrinting.h"
#include "support/TestContext.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace pellora {
namespace {

// What the message box looked like when it was shown.
struct Seen {
    // Holds copies of the values, because the tests read them after the box has been closed. The
    // parent is kept just to compare its address.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;  // "<text>:<role>", in the order added
    QString defaultButton;
    QString escapeButton;
    bool plainText = false;
    QWidget* parent = nullptr;
};

QString roleName(QMessageBox::ButtonRole role) {
    switch (role) {
        case QMessageBox::AcceptRole:
            return QStringLiteral("accept");
        case QMessageBox::RejectRole:
            return QStringLiteral("reject");
        default:
            // Another role is written as its number, so a failed comparison still shows which role
            // it was.
            return QString::number(role);
    }
}

// Runs `show` while a turn of the event loop looks at the modal box and clicks the button whose
// text is `click` (Escape when empty).
Alerts::Answer answer(const std::function<Alerts::Answer()>& show, const QString& click,
                      Seen& seen) {
    // The timer has to be started before show(), which blocks until the box closes. It fires in
    // the box's nested event loop, while `click` and `seen` are still alive, so capturing them by
    // reference holds.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.icon = box->icon();
        seen.parent = box->parentWidget();
        // The box's own format covers the main text. The informative text sits in a separate
        // label, found by the object name Qt gives it, so the result stays true only if both are
        // plain; without that label the box alone decides.
        seen.plainText = box->textFormat() == Qt::PlainText;
        const auto labels = box->findChildren<QLabel*>();
        for (QLabel* label : labels) {
            if (label->objectName() == QLatin1String("qt_msgbox_informativelabel")) {
                seen.plainText = seen.plainText && label->textFormat() == Qt::PlainText;
            }
        }
        QAbstractButton* chosen = nullptr;
        const auto buttons = box->buttons();
        for (QAbstractButton* button : buttons) {
            seen.buttons.append(button->text() + QLatin1Char(':') +
                                roleName(box->buttonRole(button)));
            if (button->text() == click) {
                chosen = button;
            }
        }
        // A box may have no default or escape button, which is recorded as an empty string.
        seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        seen.escapeButton = box->escapeButton() ? box->escapeButton()->text() : QString();
        if (click.isEmpty()) {
            // Closes the box without pressing a button.
            box->reject();
        } else {
            ASSERT_NE(chosen, nullptr);
            chosen->click();
        }
    });
    return show();
}

class AlertsTest : public test::ContextTest {};

TEST_F(AlertsTest, theWarningQuestionAnswersWhichButtonWasChosen) {
    struct Case {
        const char* name;
        QString click;
        Alerts::Answer expected;
    };
    // Escape is the case with an empty button text; it must give the same answer as Cancel.
    const Case cases[] = {{"Delete", QStringLiteral("Delete"), Alerts::Answer::Accept},
                          {"Cancel", QStringLiteral("Cancel"), Alerts::Answer::Reject},
                          {"Escape", QString(), Alerts::Answer::Reject}};
    QWidget panel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        const Alerts::Answer result = answer(
            [&] {
                // The tags in both texts give the plain text check something to catch: as rich
                // text they would vanish into formatting.
                return Alerts::shared().askWarning(&panel, QStringLiteral("Delete “<b>Work</b>”?"),
                                                   QStringLiteral("<i>cannot</i> be undone"),
                                                   QStringLiteral("Delete"),
                                                   QStringLiteral("Cancel"));
            },
            c.click, seen);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(seen.icon, QMessageBox::Warning);
        EXPECT_EQ(seen.buttons, (QStringList{"Delete:accept", "Cancel:reject"}));
        // Return deletes and Escape cancels, so the two keys lead to opposite answers.
        EXPECT_EQ(seen.defaultButton, QStringLiteral("Delete"));
        EXPECT_EQ(seen.escapeButton, QStringLiteral("Cancel"));
        EXPECT_TRUE(seen.plainText) << "text from a group or a feed is never markup";
        EXPECT_EQ(seen.parent, &panel);
    }
}

TEST_F(AlertsTest, anInformationMessageOffersItsActionBesideOK) {
    Seen withAction;
    EXPECT_EQ(answer(
                  [] {
                      // A link and an image are the kind of markup that would become clickable or
                      // load a file if the text were read as rich text.
                      return Alerts::shared().inform(
                          nullptr, QStringLiteral("A new version of Pellora is available."),
                          QStringLiteral("<a href=\"file:///etc\">notes</a><img src=\"/x.png\">"),
                          QStringLiteral("Open Release Page"));
                  },
                  QStringLiteral("Open Release Page"), withAction),
              Alerts::Answer::Accept);
    EXPECT_EQ(withAction.icon, QMessageBox::Information);
    // The action comes first and has its text and role compared; the other button is merely
    // counted.
    ASSERT_EQ(withAction.buttons.size(), 2);
    EXPECT_EQ(withAction.buttons.at(0), QStringLiteral("Open Release Page:accept"));
    EXPECT_EQ(withAction.defaultButton, QStringLiteral("Open Release Page"));
    EXPECT_TRUE(withAction.plainText);
    EXPECT_EQ(withAction.parent, nullptr);

    // Closing the box with an action on offer is a Reject, so callers can take Accept to mean that
    // the action was chosen.
    Seen dismissed;
    EXPECT_EQ(answer(
                  [] {
                      return Alerts::shared().inform(nullptr, QStringLiteral("Up to date."),
                                                     QString(), QStringLiteral("Open"));
                  },
                  QString(), dismissed),
              Alerts::Answer::Reject);

    // Without an action text there is a single button, and closing the box still answers Reject,
    // never Accept.
    Seen plain;
    const Alerts::Answer result = answer(
        [] { return Alerts::shared().inform(nullptr, QStringLiteral("Up to date."), QString()); },
        QString(), plain);
    EXPECT_EQ(result, Alerts::Answer::Reject);
    EXPECT_EQ(plain.buttons.size(), 1);
}

}  // namespace
}  // namespace pellora
