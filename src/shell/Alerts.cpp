#include "shell/Alerts.h"

#include "platform/ServiceContext.h"

#include <QAbstractButton>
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

int MessageBoxAlerts::run(const Alert& alert) {
    QMessageBox box(alert.parent.data());
    box.setIcon(iconFor(alert.style));
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.message);
    box.setInformativeText(alert.informativeText);
    box.setWindowTitle(QString());

    QStringList titles = alert.buttons;
    if (titles.isEmpty()) {
        titles.append(QStringLiteral("OK"));
    }
    std::vector<QPushButton*> buttons;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        const QMessageBox::ButtonRole role = i == alert.cancelButton ? QMessageBox::RejectRole
                                             : i == 0                ? QMessageBox::AcceptRole
                                                                     : QMessageBox::ActionRole;
        buttons.push_back(box.addButton(titles.at(i), role));
    }
    box.setDefaultButton(buttons.front());
    if (alert.cancelButton >= 0 && alert.cancelButton < static_cast<int>(buttons.size())) {
        box.setEscapeButton(buttons[static_cast<size_t>(alert.cancelButton)]);
    }
    box.exec();

    const QAbstractButton* chosen = box.clickedButton();
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i] == chosen) {
            return static_cast<int>(i);
        }
    }
    return alert.cancelButton;
}

}  // namespace pellora
