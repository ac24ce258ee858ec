#pragma once

#include "panel/SidebarRow.h"
#include "store/AppGroup.h"

#include <optional>

namespace pellora {

class SidebarContextMenu;

// A group's row in the sidebar: its emoji, its name and, when it has one, its Ctrl+digit hint.
// Its action is `clicked()`. The context menu pins or unpins the group and deletes it after
// asking.
//
// The store changes made from the menu run on a later turn of the event loop, outside the
// menu and the row, so whoever rebuilds the rows on the store's signal may delete this row at
// once.
class PLGroupRow : public SidebarRow {
    Q_OBJECT
public:
    explicit PLGroupRow(const AppGroup& group, std::optional<int> shortcutDigit = {},
                        QWidget* parent = nullptr);

    const AppGroup& group() const { return group_; }
    // Updates the row in place (a rename, a new emoji, a pin).
    void setGroup(const AppGroup& group);
    std::optional<int> shortcutDigit() const { return digit_; }
    void setShortcutDigit(std::optional<int> digit);
    void setSelected(bool selected) { setSelectedState(selected); }

    // The store changes, made at once. Each works on copies taken before the change, so the
    // row may be gone when they return.
    void togglePin();
    void confirmDelete();
    void deleteGroup();

    // The row's context menu (a child of the row, deleted when it closes).
    SidebarContextMenu* makeContextMenu();

protected:
    void selectionChanged() override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refresh();

    AppGroup group_;
    std::optional<int> digit_;
};

}  // namespace pellora
