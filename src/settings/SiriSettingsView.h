#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;

namespace pellora {

struct AppGroup;
class SiriPhraseRow;

// The Siri pane: the phrases of the three group actions, each built from the first group's
// name and copyable, and a way to the Shortcuts application. It stores nothing.
class SiriSettingsView : public QWidget {
    Q_OBJECT

public:
    struct Command {
        QString title;
        QString icon;
        QColor tint;
        QString detail;
        QStringList verbs;
    };

    explicit SiriSettingsView(QWidget* parent = nullptr);

    static QString title() { return QStringLiteral("Siri"); }
    static const QList<Command>& commands();
    // The first group's name in store order, as it is; "Work" without groups.
    static QString exampleGroupName(const QList<AppGroup>& groups);
    static QString phrase(const QString& verb, const QString& groupName);
    static QString headerText(const QString& groupName);
    static QUrl shortcutsURL() { return QUrl(QStringLiteral("shortcuts://")); }

    // Opens the Shortcuts application where there is one; says nothing when there is none.
    void openShortcuts();

    QLabel* headerTextLabel() const { return header_; }
    // The rows of every card, in order.
    const QList<SiriPhraseRow*>& phraseRows() const { return rows_; }
    QPushButton* openShortcutsButton() const { return openShortcuts_; }

private:
    void showGroupName();

    QLabel* header_ = nullptr;
    QList<SiriPhraseRow*> rows_;
    QPushButton* openShortcuts_ = nullptr;
};

}  // namespace pellora
