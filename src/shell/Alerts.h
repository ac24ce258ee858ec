#pragma once

#include <QString>

#include <memory>

class QWidget;

namespace pellora {

class ServiceContext;

// Modal alerts that wait for an answer, behind an interface so that tests answer them. Texts are
// shown as plain text. `parent`, when given, is the window the alert stands above.
class Alerts {
public:
    enum class Answer { Accept, Reject };

    virtual ~Alerts() = default;

    // An information message with "OK". With `actionTitle` it also offers that action, the
    // default button; Accept when the action was chosen.
    virtual Answer inform(QWidget* parent, const QString& message, const QString& informativeText,
                          const QString& actionTitle = {}) = 0;

    // A warning-style question with two buttons: `acceptTitle` (the default) and `rejectTitle`
    // (which Escape also chooses). Accept when the first was chosen.
    virtual Answer askWarning(QWidget* parent, const QString& message,
                              const QString& informativeText, const QString& acceptTitle,
                              const QString& rejectTitle) = 0;

    static Alerts& shared();
    static std::unique_ptr<Alerts> create(ServiceContext& context);
};

}  // namespace pellora
