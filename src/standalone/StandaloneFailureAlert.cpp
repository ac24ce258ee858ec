/*
 * Shows a modal warning about a failed standalone build and copies the report on request. create()
 * binds the modal form to the context's alert service, and show() composes the texts, runs the
 * alert and acts on the button it returns.
 */
#include "standalone/StandaloneFailureAlert.h"

#include "platform/ServiceContext.h"
#include "shell/AdaptedTexts.h"
#include "shell/Alerts.h"

#include <QClipboard>
#include <QGuiApplication>

namespace pellora {

namespace {

// Index of "Copy Details" in the button list that show() builds; the two must change together.
constexpr int copyDetailsButton = 1;

}  // namespace

QString ModalStandaloneFailureAlert::message(const QString& groupName) {
    return QStringLiteral("Couldn't make \u201c") + groupName +
           QStringLiteral("\u201d a standalone app");
}

QString ModalStandaloneFailureAlert::informativeText(const QString& report) {
    return adaptedTexts::signingFailed.toString() + QStringLiteral("\n\n") + report;
}

void ModalStandaloneFailureAlert::show(const QString& groupName, const QString& report) {
    Alert alert;
    alert.style = Alert::Style::Warning;
    alert.message = message(groupName);
    alert.informativeText = informativeText(report);
    alert.buttons = {QStringLiteral("OK"), QStringLiteral("Copy Details")};
    alert.cancelButton = 0;
    if (alerts_.run(alert) == copyDetailsButton) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        // Only the bare report is copied, without the introduction that informativeText() puts
        // before it.
        clipboard->setText(report);
    }
}

StandaloneFailureAlert& StandaloneFailureAlert::shared() {
    return ServiceContext::current().get<StandaloneFailureAlert>();
}

std::unique_ptr<StandaloneFailureAlert> StandaloneFailureAlert::create(ServiceContext& context) {
    return std::make_unique<ModalStandaloneFailureAlert>(context.get<Alerts>());
}

}  // namespace pellora
