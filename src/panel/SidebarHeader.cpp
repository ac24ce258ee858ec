/*
 * Builds the bar at the top of the sidebar and switches it between an expanded and a collapsed
 * form. A click on the toggle reaches setExpanded, which stores the state, has applyLayout reshape
 * the one row of widgets, and only then emits expandedChanged. A click on the add button opens a
 * popover filled by the form factory; the group it yields goes through didCreateGroup to the
 * create callback, after which the popover closes.
 */
#include "panel/SidebarHeader.h"

#include "panel/SidebarFonts.h"
#include "panel/SidebarHeaderButton.h"
#include "panel/SidebarMetrics.h"
#include "panel/SymbolView.h"
#include "panel/ThemedLabel.h"
#include "shell/PlainToolTip.h"
#include "shell/Popover.h"

#include <QHBoxLayout>

namespace pellora {

using namespace sidebarMetrics;

SidebarHeader::SidebarHeader(QWidget* parent)
    : QWidget(parent),
      layout_(new QHBoxLayout(this)),
      title_(new ThemedLabel(QStringLiteral("Groups"), sidebarFonts::headerTitle(), &PLTheme::text2,
                             this)),
      add_(new SidebarHeaderButton(QStringLiteral("plus"), this)),
      toggle_(new SidebarHeaderButton(QStringLiteral("sidebar.left"), this)) {
    setFixedHeight(headerTopInset + headerHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout_->setSpacing(0);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout_->addSpacing(headerTitleInset);
    layout_->addWidget(title_, 1);
    layout_->addWidget(add_);
    layout_->addSpacing(addButtonTrailingInset);
    layout_->addWidget(toggle_);
    setPlainToolTip(add_, QStringLiteral("New Group"));
    add_->setAccessibleName(QStringLiteral("New Group"));
    connect(add_, &QAbstractButton::clicked, this, &SidebarHeader::addGroupTapped);
    connect(toggle_, &QAbstractButton::clicked, this, &SidebarHeader::toggleExpanded);
    // Brings the row in line with the initial state without emitting expandedChanged.
    applyLayout();
}

void SidebarHeader::setExpanded(bool expanded) {
    if (expanded == expanded_) {
        return;
    }
    expanded_ = expanded;
    applyLayout();
    Q_EMIT expandedChanged(expanded);
}

void SidebarHeader::toggleExpanded() {
    setExpanded(!expanded_);
}

void SidebarHeader::applyLayout() {
    title_->setVisible(expanded_);
    add_->setVisible(expanded_);
    // The title's inset and the gap after the add button go with them; collapsed, the toggle
    // centres in what the trailing inset leaves.
    layout_->itemAt(0)->spacerItem()->changeSize(expanded_ ? headerTitleInset : 0, 0,
                                                 QSizePolicy::Fixed, QSizePolicy::Minimum);
    // Items are addressed by the order in which the constructor adds them: 0 title inset, 1 title,
    // 2 add button, 3 gap, 4 toggle. Inserting an item means renumbering, since spacerItem() is
    // null for a widget.
    layout_->itemAt(3)->spacerItem()->changeSize(expanded_ ? addButtonTrailingInset : 0, 0,
                                                 QSizePolicy::Fixed, QSizePolicy::Minimum);
    layout_->setAlignment(toggle_, expanded_ ? Qt::Alignment() : Qt::AlignHCenter);
    layout_->setContentsMargins(0, headerTopInset, toggleTrailingInset, 0);
    // Resizing a spacer does not tell the layout, so its cached sizes are dropped by hand.
    layout_->invalidate();
    toggle_->symbolView()->setMirrored(!expanded_);
    const QString toggleHelp =
        expanded_ ? QStringLiteral("Collapse sidebar") : QStringLiteral("Expand sidebar");
    setPlainToolTip(toggle_, toggleHelp);
    toggle_->setAccessibleName(toggleHelp);
    if (!expanded_ && popover_) {
        popover_->close();
    }
}

bool SidebarHeader::showsNewGroup() const {
    return popover_ && popover_->isVisible();
}

void SidebarHeader::addGroupTapped() {
    // A click while the form is up must not open a second one, and without a factory there is
    // nothing to show.
    if (showsNewGroup() || !formFactory_) {
        return;
    }
    auto* popover = new Popover(add_);
    popover_ = popover;
    // The form keeps both callbacks, so they hold guarded pointers that turn null if the header or
    // the popover goes first.
    QPointer<SidebarHeader> self(this);
    QPointer<Popover> guard(popover);
    popover->setContent(formFactory_(
        [self, guard](const AppGroup& group) {
            // One group per opening, even if the form calls twice.
            if (self && guard && guard->isVisible()) {
                self->didCreateGroup(group);
            }
        },
        [guard] {
            if (guard) {
                guard->close();
            }
        }));
    // Deletion waits for the event loop, so a form that closes the popover from its own handler is
    // not destroyed inside it.
    connect(popover, &Popover::closed, popover, &QObject::deleteLater);
    popover->popup();
}

void SidebarHeader::didCreateGroup(const AppGroup& group) {
    // Taken before the callback runs arbitrary code; afterwards only this local is used, no
    // member.
    QPointer<Popover> popover = popover_;
    if (onCreate_) {
        onCreate_(group);
    }
    if (popover) {
        popover->close();
    }
}

}  // namespace pellora
