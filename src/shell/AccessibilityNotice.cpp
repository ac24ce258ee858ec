/*
 * Shows the notice as a message box that leaves the caller running, and makes that box the
 * implementation the service context creates.
 */
#include "shell/AccessibilityNotice.h"

#include "platform/ServiceContext.h"

#include <QMessageBox>

namespace pellora {

const char* const MessageBoxAccessibilityNotice::title = "Window Control Unavailable";
const char* const MessageBoxAccessibilityNotice::text =
    "Pellora can restore, hide and bring forward the windows of other applications only in an "
    "X11 session whose window manager follows the EWMH standard. Launching and quitting "
    "applications works everywhere.";

void MessageBoxAccessibilityNotice::show() {
    auto* box = new QMessageBox(QMessageBox::Information, QString::fromUtf8(title),
                                QString::fromUtf8(text), QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    // show() returns while the box is still open and keeps no pointer to it, so closing must
    // delete it or each notice would leak.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

AccessibilityNotice& AccessibilityNotice::shared() {
    return ServiceContext::current().get<AccessibilityNotice>();
}

std::unique_ptr<AccessibilityNotice> AccessibilityNotice::create(ServiceContext&) {
    return std::make_unique<MessageBoxAccessibilityNotice>();
}

}  // namespace pellora
