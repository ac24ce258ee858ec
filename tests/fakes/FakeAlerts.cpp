/*
 * Formats each message alert as one journal line and passes it to next(), which records first and
 * answers second, so an alert without a scripted answer is still recorded.
 */
#include "fakes/FakeAlerts.h"

namespace pellora::test {

Alerts::Answer FakeAlerts::inform(QWidget* parent, const QString& message,
                                  const QString& informativeText, const QString& actionTitle) {
    return next(parent,
                QStringLiteral("inform: %1 | %2 | %3").arg(message, informativeText, actionTitle));
}

Alerts::Answer FakeAlerts::askWarning(QWidget* parent, const QString& message,
                                      const QString& informativeText, const QString& acceptTitle,
                                      const QString& rejectTitle) {
    return next(parent, QStringLiteral("ask: %1 | %2 | %3 / %4")
                            .arg(message, informativeText, acceptTitle, rejectTitle));
}

Alerts::Answer FakeAlerts::next(QWidget* parent, const QString& entry) {
    // Both lists grow together, so the same index in each refers to the same alert.
    journal_.append(entry);
    parents_.push_back(parent);
    if (answers.empty()) {
        return Answer::Reject;
    }
    // Copied before pop_front(), which destroys the element.
    const Answer answer = answers.front();
    answers.pop_front();
    return answer;
}

}  // namespace pellora::test
