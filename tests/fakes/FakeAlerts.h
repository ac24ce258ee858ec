#pragma once

#include "shell/Alerts.h"

#include <QStringList>

#include <deque>
#include <vector>

class QWidget;

namespace pellora::test {

// Alerts answered from scripts, in order, and recorded.
// - run(): the alerts as given; with the script of button indexes used up, the cancel button
//   (-1 when there is none), as a user closing the alert would.
// - inform() and askWarning(): journalled as "inform: <message> | <informative> | <action>" or
//   "ask: <message> | <informative> | <accept> / <reject>", with their parents; answered from
//   `answers`, Reject once it is used up.
class FakeAlerts : public Alerts {
public:
    std::deque<Answer> answers;

    void answer(int button) { buttons_.push_back(button); }

    const std::vector<Alert>& shown() const { return shown_; }
    const QStringList& journal() const { return journal_; }
    const std::vector<QWidget*>& parents() const { return parents_; }

    int run(const Alert& alert) override {
        shown_.push_back(alert);
        if (buttons_.empty()) {
            return alert.cancelButton;
        }
        const int button = buttons_.front();
        buttons_.pop_front();
        return button;
    }

    Answer inform(QWidget* parent, const QString& message, const QString& informativeText,
                  const QString& actionTitle = {}) override {
        return next(
            parent,
            QStringLiteral("inform: %1 | %2 | %3").arg(message, informativeText, actionTitle));
    }

    Answer askWarning(QWidget* parent, const QString& message, const QString& informativeText,
                      const QString& acceptTitle, const QString& rejectTitle) override {
        return next(parent, QStringLiteral("ask: %1 | %2 | %3 / %4")
                                .arg(message, informativeText, acceptTitle, rejectTitle));
    }

private:
    // Header only: the fakes library is built without the widgets this interface uses.
    Answer next(QWidget* parent, const QString& entry) {
        journal_.append(entry);
        parents_.push_back(parent);
        if (answers.empty()) {
            return Answer::Reject;
        }
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<int> buttons_;
    std::vector<Alert> shown_;
    QStringList journal_;
    std::vector<QWidget*> parents_;
};

}  // namespace pellora::test
