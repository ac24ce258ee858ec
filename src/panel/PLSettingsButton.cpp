/*
 * Builds the sidebar row that opens the settings window: a symbol, a title and a key hint. A click
 * on the row and its keyboard shortcut both end in settingsTapped(), which leaves the window to
 * the shared registry.
 */
#include "panel/PLSettingsButton.h"

#include "panel/SidebarFonts.h"
#include "panel/SidebarMetrics.h"
#include "panel/SidebarRowModel.h"
#include "panel/SymbolView.h"
#include "panel/ThemedLabel.h"
#include "shell/PlainToolTip.h"
#include "shell/SettingsWindow.h"

#include <QAction>

namespace pellora {

PLSettingsButton::PLSettingsButton(QWidget* parent)
    : SidebarRow(parent), shortcut_(new QAction(this)) {
    setParts(new SymbolView(QStringLiteral("gearshape"), 14, &PLTheme::text, this),
             new ThemedLabel(QStringLiteral("Settings"), sidebarFonts::settingsTitle(),
                             &PLTheme::text, this),
             new ThemedLabel(SidebarRowModel::settingsHint(), sidebarFonts::hint(), &PLTheme::text2,
                             this));
    using namespace sidebarMetrics;
    setOuterInsets(QMargins(settingsHorizontalInset, settingsVerticalInset, settingsHorizontalInset,
                            settingsVerticalInset));
    setPlainToolTip(this, SidebarRowModel::settingsHelp());
    // Takes the text from the title label, so setParts() has to run first.
    setAccessibleName(title()->text());
    connect(this, &QAbstractButton::clicked, this, &PLSettingsButton::settingsTapped);

    // The hint promises Ctrl+,: the panel's window answers it.
    shortcut_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // The shortcut works while the row's window is active, whichever widget in it has the focus.
    shortcut_->setShortcutContext(Qt::WindowShortcut);
    connect(shortcut_, &QAction::triggered, this, &PLSettingsButton::settingsTapped);
    // Being the action's parent is not enough: Qt answers the shortcut only once the action is
    // added to a widget.
    addAction(shortcut_);
}

void PLSettingsButton::settingsTapped() {
    // Posts the panel's close before the window shows.
    SettingsWindowRegistry::shared().showOrRaise();
}

}  // namespace pellora
