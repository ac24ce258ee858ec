/*
 * Builds the sidebar's fonts from two shared makers, specFont for text and emojiFont for glyphs,
 * so that mostly size and weight are chosen here.
 */
#include "panel/SidebarFonts.h"

#include "shell/SpecFont.h"

#include <QFontDatabase>
#include <QStringList>

namespace pellora::sidebarFonts {

QFont headerTitle() {
    return specFont(12, QFont::DemiBold);
}

QFont rowTitle(bool selected) {
    return specFont(13, selected ? QFont::DemiBold : QFont::Normal);
}

QFont rowGlyph() {
    return emojiFont(16);
}

QFont hint() {
    QFont font = specFont(12);
    // Only the families are replaced; the size from specFont stays.
    font.setFamilies(QFontDatabase::systemFont(QFontDatabase::FixedFont).families());
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

QFont settingsTitle() {
    return specFont(13);
}

QFont placeholderTitle() {
    return specFont(13, QFont::DemiBold);
}

QFont placeholderLine() {
    return specFont(10);
}

}  // namespace pellora::sidebarFonts
