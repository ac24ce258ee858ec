/*
 * Builds a sidebar row from a star glyph and a title, with nothing in its third part, and
 * refreshes the title's font when the selection changes.
 */
#include "panel/PLMostUsedRow.h"

#include "panel/SidebarFonts.h"
#include "panel/ThemedLabel.h"

namespace pellora {

PLMostUsedRow::PLMostUsedRow(QWidget* parent) : SidebarRow(parent) {
    // The star with its emoji presentation selector, as drawn in the sidebar.
    auto* glyph = new ThemedLabel(QStringLiteral("\u2B50\uFE0F"), sidebarFonts::rowGlyph(),
                                  &PLTheme::text, this);
    glyph->setAlignment(Qt::AlignHCenter);
    setParts(glyph,
             new ThemedLabel(QStringLiteral("Most Used"), sidebarFonts::rowTitle(false),
                             &PLTheme::text, this),
             nullptr);
    // Read back from the title, so it must follow setParts().
    setAccessibleName(title()->text());
}

void PLMostUsedRow::selectionChanged() {
    title()->setFont(sidebarFonts::rowTitle(isSelected()));
}

}  // namespace pellora
