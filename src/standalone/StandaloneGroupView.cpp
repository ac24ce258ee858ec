/*
 * Draws one group as a card: a header with emoji and name, a hairline and the application grid.
 * The store is the source of truth: the view keeps the group it was given mainly for its
 * identifier and looks the current one up whenever it needs it. Changes to the groups or popup
 * settings end in a notification carrying the size the card would like, as does the first show;
 * the view doesn't resize itself. Theme changes go through applyTheme, which stores the palette
 * that painting reads back.
 */
#include "standalone/StandaloneGroupView.h"

#include "panel/AppGridView.h"
#include "panel/ColorSchemeKey.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "shell/PanelBackground.h"
#include "shell/SpecFont.h"
#include "store/ConfigManager.h"
#include "store/Notifications.h"
#include "store/PLThemeKey.h"
#include "store/PopupSettings.h"
#include "store/ThemeManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace pellora {

namespace {

// The 0.5 line under the header, in the palette's `hairline`.
class Hairline : public QWidget {
public:
    explicit Hairline(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), plTheme(this).hairline);
    }
};

}  // namespace

StandaloneGroupView::StandaloneGroupView(const AppGroup& initialGroup, QWidget* parent)
    : QWidget(parent),
      initialGroup_(initialGroup),
      emoji_(new QLabel(this)),
      name_(new QLabel(this)),
      hairline_(new Hairline(this)),
      grid_(nullptr) {
    setAttribute(Qt::WA_TranslucentBackground);
    const AppGroup group = currentGroup();

    // Both labels are plain text because QLabel otherwise guesses the format, and a group named
    // "<b>x</b>" would lose its tags.
    emoji_->setTextFormat(Qt::PlainText);
    emoji_->setFont(emojiFont(20));
    name_->setTextFormat(Qt::PlainText);
    name_->setFont(specFont(14, QFont::DemiBold));
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->setContentsMargins(16, 12, 16, 10);
    header->addWidget(emoji_);
    header->addWidget(name_);
    header->addStretch(1);

    // Created here rather than in the initialiser list because it needs the group looked up above.
    grid_ = new AppGridView(group, true, true, this);
    auto* gridBox = new QVBoxLayout;
    gridBox->setContentsMargins(16, 10, 16, 10);
    gridBox->addWidget(grid_);

    auto* card = new QVBoxLayout(this);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(0);
    card->addLayout(header);
    card->addWidget(hairline_);
    card->addLayout(gridBox, 1);

    emoji_->setText(group.emoji);
    name_->setText(group.name);
    applyTheme();

    connect(&ConfigManager::shared(), &ConfigManager::groupsChanged, this,
            &StandaloneGroupView::groupsChanged);
    // The settings are complete when they announce; the hop keeps the order the panel expects.
    connect(&PopupSettings::shared(), &PopupSettings::changed, this, [this] {
        platform::Dispatch::shared().mainAsync([this] { postDesiredSize(); }, this);
    });
    connect(&ThemeManager::shared(), &ThemeManager::changed, this,
            &StandaloneGroupView::applyTheme);
}

// Returns a copy, so the result outlives later changes to the store's list. Once the group is no
// longer stored, the one given at construction stands in, and the card keeps showing something.
AppGroup StandaloneGroupView::currentGroup() const {
    const QList<AppGroup>& groups = ConfigManager::shared().groups();
    const auto found = std::find_if(groups.begin(), groups.end(), [this](const AppGroup& group) {
        return group.id == initialGroup_.id;
    });
    return found == groups.end() ? initialGroup_ : *found;
}

QSizeF StandaloneGroupView::desiredSize(const AppGroup& group, const PopupSettings& popupSettings) {
    const PopupOptions options = popupSettings.effectiveOptions(&group);
    // One more tile than applications: the add tile.
    const auto grid = PopupSettings::panelSize(std::int64_t(group.apps.size()) + 1, options.columns,
                                               options.maxRows, options.showsTitles);
    // Without a panel size from the settings, a fixed size is used and the sums below are skipped.
    if (!grid) {
        return {600, 340};
    }
    // The grid's side padding; then the header and its hairline, the toolbar with its hairline
    // (only with applications) and the grid's padding at the bottom.
    const qreal width = std::max<qreal>(280, grid->width() + 32);
    // An empty group gets the grid's height plus 68.5 (58.5 + 0 + 10), one with applications the
    // grid's height plus 115. In width, a 240 grid gives 272 and is raised to 280.
    const qreal toolbar = group.apps.isEmpty() ? 0 : 46.5;
    return {width, grid->height() + 58.5 + toolbar + 10};
}

void StandaloneGroupView::postDesiredSize() {
    platform::NotificationCenter::shared().post(
        panelDesiredSizeChangedNotification,
        {{notificationKeys::size,
          QVariant::fromValue(desiredSize(currentGroup(), PopupSettings::shared()))}});
}

void StandaloneGroupView::setCompositorActive(bool active) {
    if (active != compositorActive_) {
        compositorActive_ = active;
        update();
    }
}

// Runs for a change to any group, so it sets everything again without comparing. The size is
// worked out from the stored group, not from the grid widget's layout.
void StandaloneGroupView::groupsChanged() {
    const AppGroup group = currentGroup();
    emoji_->setText(group.emoji);
    name_->setText(group.name);
    grid_->setGroup(group);
    postDesiredSize();
}

// The constructor calls this after creating the children, since it writes to the name label's
// palette.
void StandaloneGroupView::applyTheme() {
    const ThemeManager& theme = ThemeManager::shared();
    const PLTheme palette = PLTheme::resolved(theme.effectiveScheme(), theme.glassyStyle());
    setPLTheme(this, palette);
    setColorScheme(this, theme.effectiveScheme());
    QPalette names = name_->palette();
    names.setColor(QPalette::WindowText, palette.text);
    name_->setPalette(names);
    panelBackground::themeApplied(this);
}

void StandaloneGroupView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window; they
    // neither post the size nor use up the first show.
    if (!event->spontaneous() && !shownOnce_) {
        shownOnce_ = true;
        postDesiredSize();
    }
}

void StandaloneGroupView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    panelBackground::paint(painter, QRectF(rect()), plTheme(this),
                           ThemeManager::shared().effectiveScheme(), compositorActive_);
}

}  // namespace pellora
