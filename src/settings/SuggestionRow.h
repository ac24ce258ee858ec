#pragma once

#include "settings/GroupSuggestionService.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace pellora {

// One offered group in the settings sidebar: its emoji and name, "Add", a dismiss button, and
// its applications' names under them.
class SuggestionRow : public QWidget {
    Q_OBJECT

public:
    explicit SuggestionRow(SuggestedGroup suggestion, QWidget* parent = nullptr);

    const SuggestedGroup& suggestion() const { return suggestion_; }
    void accept();
    void dismiss();

    QPushButton* addButton() const { return add_; }
    QToolButton* dismissButton() const { return dismiss_; }
    QLabel* appsLabel() const { return apps_; }

    // The applications' names as one line: "Mail · Notes".
    static QString appNames(const QList<AppItem>& apps);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyPalette();
    void elideApps();

    SuggestedGroup suggestion_;
    QLabel* emoji_ = nullptr;
    QLabel* name_ = nullptr;
    QPushButton* add_ = nullptr;
    QToolButton* dismiss_ = nullptr;
    QLabel* apps_ = nullptr;
};

}  // namespace pellora
