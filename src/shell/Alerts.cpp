#include "shell/Alerts.h"

#include "platform/ServiceContext.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace pellora {

namespace {

class MessageBoxAlerts : public Alerts {
public:
    Answer inform(QWidget* parent, const QString& message, const QString& informativeText,
                  const QString& actionTitle) override {
        QMessageBox box(QMessageBox::Information, title(), message, QMessageBox::NoButton, parent);
        QAbstractButton* action = nullptr;
        if (!actionTitle.isEmpty()) {
            action = box.addButton(actionTitle, QMessageBox::AcceptRole);
            box.setDefaultButton(static_cast<QPushButton*>(action));
        }
        QPushButton* ok = box.addButton(QMessageBox::Ok);
        box.setEscapeButton(ok);
        if (!action) {
            box.setDefaultButton(ok);
        }
        return run(box, informativeText, action);
    }

    Answer askWarning(QWidget* parent, const QString& message, const QString& informativeText,
                      const QString& acceptTitle, const QString& rejectTitle) override {
        QMessageBox box(QMessageBox::Warning, title(), message, QMessageBox::NoButton, parent);
        QPushButton* accept = box.addButton(acceptTitle, QMessageBox::AcceptRole);
        QPushButton* reject = box.addButton(rejectTitle, QMessageBox::RejectRole);
        box.setDefaultButton(accept);
        box.setEscapeButton(reject);
        return run(box, informativeText, accept);
    }

private:
    static QString title() { return QStringLiteral("Pellora"); }

    static Answer run(QMessageBox& box, const QString& informativeText,
                      const QAbstractButton* accept) {
        box.setTextFormat(Qt::PlainText);
        if (!informativeText.isEmpty()) {
            box.setInformativeText(informativeText);
            // The informative label follows the main text's format only for rich text; ask for
            // plain text outright.
            if (auto* label =
                    box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
                label->setTextFormat(Qt::PlainText);
            }
        }
        box.exec();
        return accept && box.clickedButton() == accept ? Answer::Accept : Answer::Reject;
    }
};

}  // namespace

Alerts& Alerts::shared() {
    return ServiceContext::current().get<Alerts>();
}

std::unique_ptr<Alerts> Alerts::create(ServiceContext&) {
    return std::make_unique<MessageBoxAlerts>();
}

}  // namespace pellora
