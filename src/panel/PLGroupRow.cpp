/*
 * Fills a sidebar row with a group's emoji, name and shortcut hint, and offers its actions through
 * a context menu. A change of group or digit runs refresh(), which rewrites the texts. Pinning and
 * deleting go through SidebarRowModel with the shared ConfigManager, both from the methods here
 * and from the menu.
 */
#include "panel/PLGroupRow.h"

#include "panel/SidebarContextMenu.h"
#include "panel/SidebarFonts.h"
#include "panel/SidebarRowModel.h"
#include "panel/ThemedLabel.h"
#include "platform/Dispatch.h"
#include "shell/Alerts.h"
#include "shell/PlainToolTip.h"
#include "store/ConfigManager.h"

#include <QContextMenuEvent>
#include <QPointer>

namespace pellora {

PLGroupRow::PLGroupRow(const AppGroup& group, std::optional<int> shortcutDigit, QWidget* parent)
    : SidebarRow(parent), group_(group), digit_(shortcutDigit) {
    auto* glyph = new ThemedLabel({}, sidebarFonts::rowGlyph(), &PLTheme::text, this);
    glyph->setAlignment(Qt::AlignHCenter);
    // Must come before refresh(), which reaches the labels through glyph(), title() and hint().
    // They start empty, with the title in its unselected font.
    setParts(glyph, new ThemedLabel({}, sidebarFonts::rowTitle(false), &PLTheme::text, this),
             new ThemedLabel({}, sidebarFonts::hint(), &PLTheme::text2, this));
    refresh();
}

void PLGroupRow::setGroup(const AppGroup& group) {
    group_ = group;
    refresh();
}

void PLGroupRow::setShortcutDigit(std::optional<int> digit) {
    digit_ = digit;
    // A full refresh, because the digit feeds both the hint and the tooltip.
    refresh();
}

void PLGroupRow::refresh() {
    // The cast holds because the constructor passes a ThemedLabel as the glyph.
    static_cast<ThemedLabel*>(glyph())->setText(group_.emoji);
    title()->setText(group_.name);
    hint()->setText(SidebarRowModel::hintText(digit_));
    setPlainToolTip(this, SidebarRowModel::helpText(group_, digit_));
    // Not setText(): an "&" in a name would make a mnemonic shortcut.
    setAccessibleName(group_.name);
    applyLayout();
}

void PLGroupRow::selectionChanged() {
    title()->setFont(sidebarFonts::rowTitle(isSelected()));
}

void PLGroupRow::togglePin() {
    SidebarRowModel::togglePin(ConfigManager::shared(), group_.id);
}

void PLGroupRow::confirmDelete() {
    SidebarRowModel::confirmDelete(Alerts::shared(), ConfigManager::shared(), group_, window());
}

void PLGroupRow::deleteGroup() {
    SidebarRowModel::deleteGroup(ConfigManager::shared(), group_.id);
}

SidebarContextMenu* PLGroupRow::makeContextMenu() {
    // The handler holds copies, never the row: by the time it runs the row may be gone.
    const AppGroup group = group_;
    // Turns null if the window is deleted before the action runs, so no dangling pointer is passed
    // on.
    QPointer<QWidget> window = this->window();
    auto* menu = new SidebarContextMenu(
        SidebarRowModel::menuEntries(group_.isPinned),
        [group, window](SidebarMenuEntry::Action action) {
            // Puts the action off to a later turn of the main loop, once the menu's own handler
            // has returned.
            platform::Dispatch::shared().mainAsync([group, window, action] {
                switch (action) {
                    case SidebarMenuEntry::Action::togglePin:
                        SidebarRowModel::togglePin(ConfigManager::shared(), group.id);
                        break;
                    case SidebarMenuEntry::Action::confirmDelete:
                        SidebarRowModel::confirmDelete(Alerts::shared(), ConfigManager::shared(),
                                                       group, window.data());
                        break;
                    case SidebarMenuEntry::Action::none:
                        break;
                }
            });
        },
        this);
    // popup() returns at once, so the menu has to delete itself on closing; as a child of the row
    // it also goes when the row does.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

void PLGroupRow::contextMenuEvent(QContextMenuEvent* event) {
    // Not exec(): a rebuild while the menu is up must be free to delete the row.
    makeContextMenu()->popup(event->globalPos());
    event->accept();
}

}  // namespace pellora
