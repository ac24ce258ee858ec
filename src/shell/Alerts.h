#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace pellora {

class ServiceContext;

// One modal alert: a message, an explanation under it, and its buttons in the order they are
// given. All text is shown as plain text, never as markup.
struct Alert {
    enum class Style { Informational, Warning, Critical };

    Style style = Style::Informational;
    QString message;
    QString informativeText;
    // The first is the default button; at least one ("OK" when empty).
    QStringList buttons;
    // The button that Escape and closing the alert choose, or -1 for none.
    int cancelButton = -1;
    // The window the alert belongs to (it stacks above it), or none.
    QPointer<QWidget> parent;
};

// Asks the user and waits for the answer, behind an interface so that tests answer. Main thread.
class Alerts {
public:
    enum class Answer { Accept, Reject };

    virtual ~Alerts() = default;

    // The index of the chosen button; the cancel button's index when the alert is dismissed,
    // else -1.
    virtual int run(const Alert& alert) = 0;

    // An information message with "OK". With `actionTitle` it also offers that action, the
    // default button; Accept when the action was chosen.
    virtual Answer inform(QWidget* parent, const QString& message, const QString& informativeText,
                          const QString& actionTitle = {});

    // A warning-style question with two buttons: `acceptTitle` (the default) and `rejectTitle`
    // (which Escape also chooses). Accept when the first was chosen.
    virtual Answer askWarning(QWidget* parent, const QString& message,
                              const QString& informativeText, const QString& acceptTitle,
                              const QString& rejectTitle);

    static Alerts& shared();
    static std::unique_ptr<Alerts> create(ServiceContext& context);
};

// The alerts as message boxes.
class MessageBoxAlerts : public Alerts {
public:
    int run(const Alert& alert) override;
};

}  // namespace pellora
