#pragma once

#include <QFont>

// The sidebar's type, in points of the design (Qt's logical pixels).
namespace pellora::sidebarFonts {

QFont headerTitle();            // "Groups": 12 semibold
QFont rowTitle(bool selected);  // 13, semibold when selected
QFont rowGlyph();               // emoji, 16
QFont hint();                   // 12, monospaced
QFont settingsTitle();          // 13
QFont placeholderTitle();       // the headline style: 13 semibold
QFont placeholderLine();        // the caption style: 10

}  // namespace pellora::sidebarFonts
