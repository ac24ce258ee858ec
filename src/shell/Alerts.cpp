/*
 * Turns an alert description into a modal message box, and the way it was closed into a button
 * index. inform() and askWarning() put the accepting button at index 0 and the rejecting one at
 * cancelButton, then call the virtual run(), so a replacement run() answers them too. Where there
 * is a choice, only index 0 means Accept, and dismissal counts as Reject.
 */
#include "shell/Alerts.h"

#include "platform/ServiceContext.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

namespace pellora {

namespace {

QMessageBox::Icon iconFor(Alert::Style style) {
    switch (style) {
        case Alert::Style::Warning:
            return QMessageBox::Warning;
        case Alert::Style::Critical:
            return QMessageBox::Critical;
        case Alert::Style::Informational:
            break;
    }
    return QMessageBox::Information;
}

}  // namespace

Alerts& Alerts::shared() {
    return ServiceContext::current().get<Alerts>();
}

std::unique_ptr<Alerts> Alerts::create(ServiceContext&) {
    return std::make_unique<MessageBoxAlerts>();
}

Alerts::Answer Alerts::inform(QWidget* parent, const QString& message,
                              const QString& informativeText, const QString& actionTitle) {
    Alert alert;
    alert.message = message;
    alert.informativeText = informativeText;
    alert.parent = parent;
    if (actionTitle.isEmpty()) {
        alert.buttons = {QStringLiteral("OK")};
        // The only button is also the cancel button, so index 0 cannot mean Accept here and the
        // result of run() is ignored.
        alert.cancelButton = 0;
        run(alert);
        return Answer::Reject;
    }
    alert.buttons = {actionTitle, QStringLiteral("OK")};
    alert.cancelButton = 1;
    return run(alert) == 0 ? Answer::Accept : Answer::Reject;
}

Alerts::Answer Alerts::askWarning(QWidget* parent, const QString& message,
                                  const QString& informativeText, const QString& acceptTitle,
                                  const QString& rejectTitle) {
    Alert alert;
    alert.style = Alert::Style::Warning;
    alert.message = message;
    alert.informativeText = informativeText;
    alert.buttons = {acceptTitle, rejectTitle};
    alert.cancelButton = 1;
    alert.parent = parent;
    return run(alert) == 0 ? Answer::Accept : Answer::Reject;
}

int MessageBoxAlerts::run(const Alert& alert) {
    // The QPointer reads null when the window is already gone, and the box then opens without a
    // parent.
    QMessageBox box(alert.parent.data());
    box.setIcon(iconFor(alert.style));
    box.setWindowTitle(QStringLiteral("Pellora"));
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.message);
    if (!alert.informativeText.isEmpty()) {
        box.setInformativeText(alert.informativeText);
        // The informative label follows the main text's format only for rich text; ask for
        // plain text outright.
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            label->setTextFormat(Qt::PlainText);
        }
    }

    QStringList titles = alert.buttons;
    if (titles.isEmpty()) {
        titles.append(QStringLiteral("OK"));
    }
    // Kept in the order of the titles, so a position here is the index that run() returns,
    // whatever role the button has.
    std::vector<QPushButton*> buttons;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        // The cancel test comes first, so a lone "OK" with cancelButton 0 gets the reject role.
        // Three buttons with cancelButton 1 become accept, reject and action.
        const QMessageBox::ButtonRole role = i == alert.cancelButton ? QMessageBox::RejectRole
                                             : i == 0                ? QMessageBox::AcceptRole
                                                                     : QMessageBox::ActionRole;
        buttons.push_back(box.addButton(titles.at(i), role));
    }
    box.setDefaultButton(buttons.front());
    // With -1 or an index past the end no escape button is set, and Qt's own rules decide what
    // Escape does.
    if (alert.cancelButton >= 0 && alert.cancelButton < static_cast<int>(buttons.size())) {
        box.setEscapeButton(buttons[static_cast<size_t>(alert.cancelButton)]);
    }
    box.exec();

    // Escape reports the escape button as the clicked one, so the loop finds it too. A null result
    // matches no button and falls through to cancelButton.
    const QAbstractButton* chosen = box.clickedButton();
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i] == chosen) {
            return static_cast<int>(i);
        }
    }
    return alert.cancelButton;
}

}  // namespace pellora
