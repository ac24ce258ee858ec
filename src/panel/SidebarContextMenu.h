#pragma once

#include "panel/SidebarRowModel.h"

#include <QMenu>

#include <functional>

namespace pellora {

// A context menu made from menu entries: each with its symbol, a destructive one in red (Qt
// menus have no destructive role).
class SidebarContextMenu : public QMenu {
    Q_OBJECT
public:
    using Handler = std::function<void(SidebarMenuEntry::Action)>;

    SidebarContextMenu(const QList<SidebarMenuEntry>& entries, Handler handler,
                       QWidget* parent = nullptr);

    static QColor destructiveColor();
    static bool isDestructive(const QAction* action);

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

}  // namespace pellora
