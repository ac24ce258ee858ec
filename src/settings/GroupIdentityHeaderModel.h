#pragma once

#include "settings/DraftAppearance.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace pellora {

class AppListViewModel;

// One item of the header's pop-up pickers; no value is "Global" (the group follows the
// global popup preference).
struct CountOption {
    QString title;
    std::optional<std::int64_t> value;
    bool operator==(const CountOption&) const = default;
};
struct PositionOption {
    QString title;
    std::optional<PopupAnchor> value;
    bool operator==(const PositionOption&) const = default;
};

// What the group editor's identity header shows and writes, without its widgets: the pure
// rules over a draft, and the same bound to an editor's draft. The controls write only on the
// user's own action; a stored value no picker item carries shows as no selection and stays.
class GroupIdentityHeaderModel {
public:
    explicit GroupIdentityHeaderModel(AppListViewModel& editor) : editor_(editor) {}

    // "Global" (none), "Auto" (0), then first … last.
    static QList<CountOption> countOptions(std::int64_t first, std::int64_t last);
    static QList<CountOption> columnOptions() { return countOptions(2, 8); }
    static QList<CountOption> rowOptions() { return countOptions(1, 6); }
    // "Global", "Dock Center", "Above Icon".
    static QList<PositionOption> positionOptions();
    // The item carrying `value`; -1 when none does.
    template <class Option, class Value>
    static int indexForValue(const QList<Option>& items, const Value& value) {
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i].value == value) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // The stored colour, else the standard light tile's #C7C7C7.
    static QColor tileColorShown(const DraftAppearance& draft);
    // Every pick stores its hex text, #C7C7C7 too.
    static void setTileColor(DraftAppearance& draft, const QColor& color);
    static bool resetEnabled(const DraftAppearance& draft) { return draft.iconColor.has_value(); }
    static void resetTileColor(DraftAppearance& draft) { draft.iconColor.reset(); }

    // The group's own value, else the global one.
    static bool showsTitlesShown(const DraftAppearance& draft, bool global);
    // A value equal to the global one is stored as none.
    static void setShowsTitles(DraftAppearance& draft, bool shows, bool global);
    // The global "Show app names" preference of the shared suite.
    static bool globalShowsTitles();

    static QString applyTitle(bool isStandalone);
    static QString applyHelp(bool isStandalone);
    // One line of text per label, in order.
    static QStringList noticeLines(const QString& notice);

    // Whether the popup options show; kept while the header lives, across draft resets.
    bool popupExpanded() const { return popupExpanded_; }
    void setPopupExpanded(bool expanded) { popupExpanded_ = expanded; }

    // The rules above over the editor's draft; each write goes through the editor.
    QColor tileColor() const;
    void pickTileColor(const QColor& color);
    bool resetEnabled() const;
    void resetTileColor();
    bool showsTitles() const;
    void setShowsTitles(bool shows);
    int columnsIndex() const;
    void pickColumns(int index);
    int rowsIndex() const;
    void pickRows(int index);
    int positionIndex() const;
    void pickPosition(int index);
    QString applyTitle() const;
    QString applyHelp() const;
    QStringList noticeLines() const;

private:
    template <class Edit>
    void edit(Edit change);
    template <class Option, class Value>
    void pick(const QList<Option>& options, int index,
              std::optional<Value> DraftAppearance::*field);

    AppListViewModel& editor_;
    bool popupExpanded_ = false;
};

}  // namespace pellora
