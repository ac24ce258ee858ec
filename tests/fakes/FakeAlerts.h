#pragma once

#include "shell/Alerts.h"

#include <QStringList>

#include <deque>

class QWidget;

namespace pellora::test {

// Alerts answered from a script, in order; Reject once the script is used up. Each alert shown
// is journalled as "inform: <message> | <informative> | <action>" or
// "ask: <message> | <informative> | <accept> / <reject>", and its parent kept.
class FakeAlerts : public Alerts {
public:
    std::deque<Answer> answers;

    const QStringList& journal() const { return journal_; }
    const std::vector<QWidget*>& parents() const { return parents_; }

    Answer inform(QWidget* parent, const QString& message, const QString& informativeText,
                  const QString& actionTitle = {}) override;
    Answer askWarning(QWidget* parent, const QString& message, const QString& informativeText,
                      const QString& acceptTitle, const QString& rejectTitle) override;

private:
    Answer next(QWidget* parent, const QString& entry);

    QStringList journal_;
    std::vector<QWidget*> parents_;
};

}  // namespace pellora::test
