/*
 * Stacks a symbol and two themed labels in the middle of whatever space the parent layout gives.
 * The children belong to this widget, and their colours are passed as PLTheme members, not as
 * fixed values.
 */
#include "panel/EmptyGroupsPlaceholder.h"

#include "panel/SidebarFonts.h"
#include "panel/SidebarMetrics.h"
#include "panel/SymbolView.h"
#include "panel/ThemedLabel.h"

#include <QVBoxLayout>

namespace pellora {

using namespace sidebarMetrics;

EmptyGroupsPlaceholder::EmptyGroupsPlaceholder(QWidget* parent)
    : QWidget(parent),
      symbol_(new SymbolView(QStringLiteral("tray"), placeholderSymbolSize, &PLTheme::text3, this)),
      title_(new ThemedLabel(QStringLiteral("No groups yet"), sidebarFonts::placeholderTitle(),
                             &PLTheme::text2, this)),
      line_(new ThemedLabel(QStringLiteral("Open Settings to add groups and apps."),
                            sidebarFonts::placeholderLine(), &PLTheme::text3, this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    symbol_->setFixedSize(placeholderSymbolSize, placeholderSymbolSize);
    for (ThemedLabel* label : {title_, line_}) {
        label->setAlignment(Qt::AlignHCenter);
        // A fixed height keeps the labels from taking spare room, which would pull the three items
        // apart.
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(placeholderSpacing);
    // This stretch and the equal one at the end share the spare height, which centres the block
    // vertically.
    layout->addStretch(1);
    layout->addWidget(symbol_, 0, Qt::AlignHCenter);
    layout->addWidget(title_, 0, Qt::AlignHCenter);
    layout->addWidget(line_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

}  // namespace pellora
