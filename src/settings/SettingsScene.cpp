/*
 * Builds the settings window and colours it. install() gives the window registry a factory that
 * calls makeWindow(), which fills a window with the caller's content, themes it and registers it.
 * Theme changes then run applyTheme() again, which takes the effective scheme from ThemeManager
 * and the matching colours from palette().
 */
#include "settings/SettingsScene.h"

#include "shell/SettingsWindow.h"
#include "store/ThemeManager.h"

#include <QApplication>
#include <QStyle>
#include <QVBoxLayout>

namespace pellora {

namespace {

// One table row: `active` colours both the active and the inactive group, so a window looks the
// same when it loses the focus.
struct Role {
    QPalette::ColorRole role;
    QRgb active;
    QRgb disabled;
};

// A dark palette with the system accent, close to what dark desktop themes use.
constexpr Role darkRoles[] = {
    {QPalette::Window, 0xFF2B2B2D, 0xFF2B2B2D},
    {QPalette::WindowText, 0xFFE8E8EA, 0xFF7C7C80},
    {QPalette::Base, 0xFF1E1E20, 0xFF242426},
    {QPalette::AlternateBase, 0xFF323234, 0xFF2B2B2D},
    {QPalette::ToolTipBase, 0xFF3A3A3C, 0xFF3A3A3C},
    {QPalette::ToolTipText, 0xFFE8E8EA, 0xFF7C7C80},
    {QPalette::PlaceholderText, 0xFF8E8E93, 0xFF5C5C60},
    {QPalette::Text, 0xFFE8E8EA, 0xFF7C7C80},
    {QPalette::Button, 0xFF3A3A3C, 0xFF323234},
    {QPalette::ButtonText, 0xFFE8E8EA, 0xFF7C7C80},
    {QPalette::BrightText, 0xFFFF453A, 0xFFFF453A},
    {QPalette::Light, 0xFF545458, 0xFF545458},
    {QPalette::Midlight, 0xFF444446, 0xFF444446},
    {QPalette::Mid, 0xFF303032, 0xFF303032},
    {QPalette::Dark, 0xFF18181A, 0xFF18181A},
    {QPalette::Shadow, 0xFF000000, 0xFF000000},
    {QPalette::Highlight, 0xFF0A84FF, 0xFF3A3A3C},
    {QPalette::HighlightedText, 0xFFFFFFFF, 0xFF7C7C80},
    {QPalette::Link, 0xFF0A84FF, 0xFF0A84FF},
    {QPalette::LinkVisited, 0xFFBF5AF2, 0xFFBF5AF2},
};

}  // namespace

QPalette SettingsScene::palette(platform::ColorScheme scheme) {
    if (scheme == platform::ColorScheme::light) {
        return QApplication::style()->standardPalette();
    }
    QPalette dark;
    // Colours are set per group because disabled ones differ: Text is E8E8EA when enabled and
    // 7C7C80 when disabled.
    for (const Role& role : darkRoles) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            dark.setColor(group, role.role, QColor::fromRgba(role.active));
        }
        dark.setColor(QPalette::Disabled, role.role, QColor::fromRgba(role.disabled));
    }
    return dark;
}

void SettingsScene::applyTheme(QWidget& window) {
    window.setPalette(palette(ThemeManager::shared().effectiveScheme()));
}

QWidget* SettingsScene::makeWindow(const ContentFactory& content) {
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Dialogs, menus and pop-ups opened from the window take its palette.
    window->setAttribute(Qt::WA_WindowPropagation);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // An empty factory would throw when called, and one that returns null adds nothing; the window
    // is then made without content.
    if (content) {
        if (QWidget* inside = content(window)) {
            layout->addWidget(inside);
        }
    }
    applyTheme(*window);
    // The window is also the connection's context object, so Qt drops the connection when the
    // window is deleted and the lambda never sees a dangling pointer.
    QObject::connect(&ThemeManager::shared(), &ThemeManager::changed, window,
                     [window] { applyTheme(*window); });
    window->resize(defaultSize);
    SettingsWindowRegistry::shared().setWindow(window);
    return window;
}

void SettingsScene::install(ContentFactory content) {
    // The factory owns the content function and can run many times, so what `content` captures
    // must stay valid after install() returns.
    SettingsWindowRegistry::shared().setWindowFactory(
        [content = std::move(content)] { return makeWindow(content); });
}

}  // namespace pellora
