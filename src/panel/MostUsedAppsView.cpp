/*
 * Shows either a note or a grid of the top applications, depending on whether the usage tracker
 * holds any counts. Each change of the counts runs refresh(), which makes the choice again and
 * hands the grid a newly built group. The grid is created when counts first exist and is then
 * hidden or refilled, never replaced.
 */
#include "panel/MostUsedAppsView.h"

#include "panel/AppGridView.h"
#include "shell/SpecFont.h"
#include "shell/Symbols.h"
#include "shell/UsageTracker.h"
#include "store/PLThemeKey.h"

#include <QLabel>
#include <QVBoxLayout>

namespace pellora {

namespace {

constexpr int symbolSize = 36;

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* made = new QLabel(text, parent);
    // Plain text keeps QLabel from detecting markup in the string and rendering it as rich text.
    made->setTextFormat(Qt::PlainText);
    made->setFont(font);
    made->setAlignment(Qt::AlignCenter);
    QPalette palette = made->palette();
    palette.setColor(QPalette::WindowText, color);
    made->setPalette(palette);
    return made;
}

}  // namespace

AppGroup makeMostUsedGroup(const QList<AppItem>& topApps) {
    AppGroup group;
    group.id = AppGroup::mostUsedID;
    group.name = QStringLiteral("Most Used");
    group.emoji = QStringLiteral("\u2B50");
    group.apps = topApps;
    return group;
}

bool showsEmptyState(const QHash<QString, std::int64_t>& counts) {
    // The entries matter, not their values: a single application with a count of 0 already brings
    // up the grid.
    return counts.isEmpty();
}

MostUsedAppsView::MostUsedAppsView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const PLTheme theme = plTheme(this);
    emptyState_ = new QWidget(this);
    auto* stack = new QVBoxLayout(emptyState_);
    stack->setSpacing(10);
    stack->addStretch(1);
    auto* symbol = new QLabel(emptyState_);
    symbol->setPixmap(QPixmap::fromImage(Symbols::shared().image(
        QStringLiteral("clock.badge.questionmark"), symbolSize, theme.text2, devicePixelRatioF())));
    symbol->setAlignment(Qt::AlignCenter);
    stack->addWidget(symbol);
    stack->addWidget(label(QStringLiteral("No launches tracked yet"), specFont(13, QFont::DemiBold),
                           theme.text2, emptyState_));
    QLabel* caption =
        label(QStringLiteral("Launch apps from any group to start building your history."),
              specFont(10), theme.text3, emptyState_);
    caption->setWordWrap(true);
    stack->addWidget(caption);
    stack->addStretch(1);
    layout->addWidget(emptyState_);

    connect(&UsageTracker::shared(), &UsageTracker::countsChanged, this,
            &MostUsedAppsView::refresh);
    // The signal reports later changes only, so the first state is set here.
    refresh();
}

void MostUsedAppsView::refresh() {
    const UsageTracker& tracker = UsageTracker::shared();
    const bool empty = showsEmptyState(tracker.counts());
    emptyState_->setVisible(empty);
    if (empty) {
        // The grid is still null if nothing has been counted since this view was made.
        if (grid_) {
            grid_->hide();
        }
        return;
    }
    const AppGroup group = makeMostUsedGroup(tracker.topApps(limit));
    // Note and grid share one layout, where a hidden widget takes no room, so the visible one
    // fills the page.
    if (grid_) {
        grid_->setGroup(group);
        grid_->show();
    } else {
        grid_ = new AppGridView(group, false, false, this);
        layout()->addWidget(grid_);
    }
}

}  // namespace pellora
