#pragma once

#include <QList>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;

namespace pellora {

struct AppGroup;

// The Keyboard Shortcuts pane: which group each digit 1 to 9 selects, through Ctrl and the digit
// in the panel and Alt+Shift and the digit anywhere; a warning where another program holds the
// global key. It edits the store's digit table only and never grabs keys itself.
class KeyboardShortcutsSettingsView : public QWidget {
    Q_OBJECT

public:
    struct Item {
        QString text;
        std::optional<QUuid> id;  // nothing for "None"
    };

    explicit KeyboardShortcutsSettingsView(QWidget* parent = nullptr);

    static QString title() { return QStringLiteral("Keyboard Shortcuts"); }
    // "None", then each group as its emoji, a space and its name; the divider is not an item.
    static QList<Item> groupOptions(const QList<AppGroup>& groups);
    static QString inAppKey(int digit);
    static QString globalKey(int digit);
    static QString conflictTooltip(int digit);

    static std::optional<QUuid> selectedGroupFor(int digit);
    // Binds the digit (or unbinds it with nothing), publishes the whole table and saves it.
    static void setSelected(int digit, const std::optional<QUuid>& id);

    QComboBox* picker(int digit) const;
    // The warning of the digit's row, shown only while its global key is taken.
    QLabel* warning(int digit) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Row {
        QComboBox* picker = nullptr;
        QLabel* warning = nullptr;
    };

    void rebuildItems();
    void showSelections();
    void showConflicts();

    std::vector<Row> rows_;
};

}  // namespace pellora
