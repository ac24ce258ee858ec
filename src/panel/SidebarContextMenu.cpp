/*
 * Builds a menu from a list of entries and passes the action of a triggered one to a single
 * handler. Each action carries its destructive flag as a property, which initStyleOption reads
 * back at painting time to colour the text.
 */
#include "panel/SidebarContextMenu.h"

#include "shell/Symbols.h"

#include <QPixmap>
#include <QStyleOptionMenuItem>

namespace pellora {

namespace {

constexpr const char* destructiveProperty = "pellora.destructive";
constexpr int iconSize = 16;

QIcon symbolIcon(const QString& symbol, const QColor& color, qreal ratio) {
    return QIcon(QPixmap::fromImage(Symbols::shared().image(symbol, iconSize, color, ratio)));
}

}  // namespace

SidebarContextMenu::SidebarContextMenu(const QList<SidebarMenuEntry>& entries, Handler handler,
                                       QWidget* parent)
    : QMenu(parent) {
    const qreal ratio = devicePixelRatioF();
    for (const SidebarMenuEntry& entry : entries) {
        if (entry.kind == SidebarMenuEntry::Kind::divider) {
            addSeparator();
            continue;
        }
        // The icon's colour is fixed here, because the palette change in initStyleOption comes too
        // late for a finished pixmap.
        const QColor tint =
            entry.destructive ? destructiveColor() : palette().color(QPalette::Text);
        QString title = entry.title;
        // Qt takes a single ampersand as a mnemonic mark, so "R&D" is passed as "R&&D" to show as
        // written. The replacement works on a copy, as the entry is const.
        QAction* action = addAction(symbolIcon(entry.symbol, tint, ratio),
                                    title.replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setProperty(destructiveProperty, entry.destructive);
        action->setData(entry.symbol);
        connect(action, &QAction::triggered, this,
                [handler, which = entry.action] { handler(which); });
    }
}

QColor SidebarContextMenu::destructiveColor() {
    return {255, 59, 48};
}

bool SidebarContextMenu::isDestructive(const QAction* action) {
    // A null action or one without the property, such as a separator, counts as not destructive.
    return action && action->property(destructiveProperty).toBool();
}

void SidebarContextMenu::initStyleOption(QStyleOptionMenuItem* option,
                                         const QAction* action) const {
    QMenu::initStyleOption(option, action);
    if (isDestructive(action)) {
        // Styles differ in the role they use for menu text, so all three are set.
        for (QPalette::ColorRole role :
             {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
            option->palette.setColor(role, destructiveColor());
        }
    }
}

}  // namespace pellora
