#pragma once

#include "platform/ColorScheme.h"

#include <QPalette>
#include <QSize>
#include <QWidget>

#include <functional>

namespace pellora {

// The program's one settings window: made when it is first asked for, shown or raised after
// that, deleted when closed (the process goes on), and drawn light or dark as the theme says.
class SettingsScene {
public:
    // Builds the window's content inside `window`.
    using ContentFactory = std::function<QWidget*(QWidget* window)>;

    static constexpr QSize defaultSize{680, 640};

    // Lets SettingsWindowRegistry::showOrRaise() make the window with this content.
    static void install(ContentFactory content);
    static QWidget* makeWindow(const ContentFactory& content);

    // The palette of a scheme: the style's own for light, a fixed dark one.
    static QPalette palette(platform::ColorScheme scheme);
    // Gives the window, and the dialogs and pop-ups it opens, the theme's palette.
    static void applyTheme(QWidget& window);
};

}  // namespace pellora
