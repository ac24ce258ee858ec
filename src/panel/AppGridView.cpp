#include "panel/AppGridView.h"

#include "panel/PLAddAppCell.h"
#include "panel/PLAppCell.h"
#include "panel/PLInfoButton.h"
#include "panel/PLToolButton.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/HotKeyCenter.h"
#include "platform/NotificationCenter.h"
#include "shell/AppChooser.h"
#include "shell/AppLauncher.h"
#include "shell/IconProvider.h"
#include "shell/RunningAppsMonitor.h"
#include "shell/StandaloneService.h"
#include "store/ConfigManager.h"
#include "store/Notifications.h"
#include "store/PLThemeKey.h"
#include "store/PopupSettings.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace pellora {

namespace {

using AppGridModel::CloseAllMode;

// The toolbar row is 46 high under a hairline of half a point; widgets are whole points high,
// so the hairline takes the top point and the row fills the rest.
constexpr int hairlineRoom = 1;
constexpr double hairlineHeight = 0.5;
constexpr int buttonSpacing = 4;
constexpr int trailingSpace = 8;

int liveMonitors = 0;  // main thread

void postClosePanel() {
    platform::NotificationCenter::shared().post(closePanelNotification);
}

}  // namespace

// The toolbar tells the grid when it comes on screen and when it leaves it.
class AppGridView::Toolbar : public QWidget {
public:
    Toolbar(AppGridView* grid, bool blends) : QWidget(grid), grid_(grid), blends_(blends) {
        setFixedHeight(AppGridModel::toolbarHeight + hairlineRoom);
    }

    // The grid is going: a window closing as it goes hides the toolbar after the grid's own
    // members are gone.
    void forgetGrid() { grid_ = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const PLTheme theme = plTheme(this);
        if (!blends_) {
            painter.fillRect(QRectF(0, hairlineHeight, width(), height() - hairlineHeight),
                             theme.sidebarBG);
        }
        painter.fillRect(QRectF(0, 0, width(), hairlineHeight), theme.hairline);
    }
    void showEvent(QShowEvent*) override {
        if (grid_) {
            grid_->toolbarShown();
        }
    }
    void hideEvent(QHideEvent*) override {
        if (grid_) {
            grid_->toolbarHidden();
        }
    }

private:
    AppGridView* grid_;
    bool blends_;
};

// Sees the Ctrl and Alt keys go down and up in every window of the program, for the close-all
// button's face. Events go on to their receivers. It is no child of the grid: the toolbar's hide
// deletes it while Qt is still walking the grid's children to hide them.
class AppGridView::ModifierMonitor : public QObject {
public:
    explicit ModifierMonitor(AppGridView* grid) : grid_(grid) {
        qApp->installEventFilter(this);
        // Keys let go while a hot key holds the keyboard reach none of our windows.
        connect(&platform::HotKeyCenter::shared(), &platform::HotKeyCenter::releasedWhileHeld, this,
                [grid] { grid->readHeldModifiers(); });
        ++liveMonitors;
    }
    ~ModifierMonitor() override {
        qApp->removeEventFilter(this);
        --liveMonitors;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Control && key->key() != Qt::Key_Alt) {
            return false;
        }
        // The event's modifiers may or may not count its own key yet; its type says.
        Qt::KeyboardModifiers modifiers = key->modifiers();
        const Qt::KeyboardModifier own =
            key->key() == Qt::Key_Control ? Qt::ControlModifier : Qt::AltModifier;
        modifiers.setFlag(own, event->type() == QEvent::KeyPress);
        grid_->setModifiers(modifiers.testFlag(Qt::ControlModifier),
                            modifiers.testFlag(Qt::AltModifier));
        return false;
    }

private:
    AppGridView* grid_;
};

AppGridView::AppGridView(const AppGroup& group, bool isEditable, bool blendsToolbar,
                         QWidget* parent)
    : QWidget(parent), group_(group), isEditable_(isEditable), blendsToolbar_(blendsToolbar) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    grid_ = new QGridLayout(content_);
    grid_->setContentsMargins(AppGridModel::padding, AppGridModel::padding, AppGridModel::padding,
                              AppGridModel::padding);
    grid_->setHorizontalSpacing(AppGridModel::columnSpacing);
    grid_->setVerticalSpacing(AppGridModel::rowSpacing);
    scroll_->setWidget(content_);
    layout->addWidget(scroll_, 1);

    buildToolbar();
    layout->addWidget(toolbar_);

    connect(&ConfigManager::shared(), &ConfigManager::groupsChanged, this,
            &AppGridView::followStore);
    connect(&PopupSettings::shared(), &PopupSettings::changed, this, &AppGridView::scheduleRebuild);
    rebuild();
}

AppGridView::~AppGridView() {
    toolbar_->forgetGrid();
    delete monitor_.data();
}

void AppGridView::buildToolbar() {
    toolbar_ = new Toolbar(this, blendsToolbar_);
    auto* row = new QHBoxLayout(toolbar_);
    row->setContentsMargins(0, hairlineRoom, 0, 0);
    row->setSpacing(0);
    info_ = new PLInfoButton(toolbar_);
    row->addWidget(info_);
    row->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(buttonSpacing);
    buttons->setContentsMargins(0, 0, trailingSpace, 0);
    const CloseAllMode mode = closeAllMode();
    closeAllButton_ = new PLToolButton(
        mode.symbol, mode.title, [this](Qt::KeyboardModifiers modifiers) { closeAll(modifiers); },
        toolbar_);
    openAllButton_ = new PLToolButton(
        QStringLiteral("play.fill"), QStringLiteral("Open All"),
        [this](Qt::KeyboardModifiers) { openAll(); }, toolbar_);
    standaloneButton_ = new PLToolButton(
        QStringLiteral("arrow.up.forward.square"), QStringLiteral("Standalone"),
        [this](Qt::KeyboardModifiers) { openStandalone(); }, toolbar_);
    for (PLToolButton* button : {closeAllButton_, openAllButton_, standaloneButton_}) {
        buttons->addWidget(button, 0, Qt::AlignVCenter);
    }
    row->addLayout(buttons);
}

void AppGridView::setGroup(const AppGroup& group) {
    group_ = group;
    scheduleRebuild();
}

void AppGridView::followStore() {
    for (const AppGroup& stored : ConfigManager::shared().groups()) {
        if (stored.id == group_.id) {
            if (!(stored == group_)) {
                setGroup(stored);
            }
            return;
        }
    }
}

void AppGridView::scheduleRebuild() {
    if (rebuildPending_) {
        return;
    }
    rebuildPending_ = true;
    platform::Dispatch::shared().mainAsync([this] { rebuild(); }, this);
}

void AppGridView::rebuild() {
    rebuildPending_ = false;
    // A tile running its menu or drag must outlive it: wait until it is done.
    for (PLAppCell* cell : cells_) {
        if (cell->isBusy()) {
            return;
        }
    }
    const PopupOptions options = PopupSettings::shared().effectiveOptions(&group_);
    const qsizetype count = group_.apps.size();
    for (qsizetype i = 0; i < count; ++i) {
        const AppItem& app = group_.apps[i];
        if (i < static_cast<qsizetype>(cells_.size())) {
            PLAppCell* cell = cells_[i];
            cell->setGroup(group_.id, group_.name);
            cell->setEditable(isEditable_);
            cell->setShowsTitle(options.showsTitles);
            cell->setApp(app);
            continue;
        }
        auto* cell =
            new PLAppCell(app, group_.id, group_.name, isEditable_, options.showsTitles, content_);
        connect(cell, &PLAppCell::interactionEnded, this, [this] {
            if (rebuildPending_) {
                return;
            }
            scheduleRebuild();
        });
        cells_.push_back(cell);
    }
    while (static_cast<qsizetype>(cells_.size()) > count) {
        PLAppCell* cell = cells_.back();
        cells_.pop_back();
        grid_->removeWidget(cell);
        cell->hide();
        cell->deleteLater();
    }
    if (isEditable_ && !addCell_) {
        addCell_ = new PLAddAppCell(
            options.showsTitles, [this] { chooseApps(); }, content_);
    } else if (addCell_) {
        addCell_->setShowsTitle(options.showsTitles);
    }

    toolbar_->setVisible(AppGridModel::showsToolbar(group_));
    standaloneButton_->setVisible(
        AppGridModel::showsStandalone(group_, platform::isAgentProcess()));
    laidOutColumns_ = -1;
    relayout();
    Q_EMIT rebuilt();
}

void AppGridView::relayout() {
    const std::int64_t option = PopupSettings::shared().effectiveOptions(&group_).columns;
    const int columns = AppGridModel::columnCount(option, width());
    columns_ = columns;
    if (columns == laidOutColumns_) {
        return;
    }
    for (int c = 0; c < std::max(grid_->columnCount(), columns); ++c) {
        grid_->setColumnStretch(c, c < columns ? 1 : 0);
        grid_->setColumnMinimumWidth(c, c < columns ? AppGridModel::columnMinimum : 0);
    }
    std::vector<QWidget*> items(cells_.begin(), cells_.end());
    if (addCell_) {
        items.push_back(addCell_);
    }
    for (QWidget* item : items) {
        grid_->removeWidget(item);
    }
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    for (int r = 0; r < std::max(grid_->rowCount(), rows + 1); ++r) {
        grid_->setRowStretch(r, 0);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        grid_->addWidget(items[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns,
                         Qt::AlignTop);
    }
    // The rows sit at the top; what is left of the height stays below them.
    grid_->setRowStretch(rows, 1);
    laidOutColumns_ = columns;
}

void AppGridView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void AppGridView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        gridDidAppear();
    }
}

void AppGridView::gridDidAppear() {
    QStringList bundleIDs;
    for (const AppItem& app : group_.apps) {
        bundleIDs.append(app.bundleID);
    }
    IconProvider::shared().prefetch(bundleIDs);
    RunningAppsMonitor::shared().refresh();
}

void AppGridView::toolbarShown() {
    if (!monitor_) {
        monitor_ = new ModifierMonitor(this);
    }
    // What the keys are now, not what was last seen of them: a release may have gone to
    // another program while the panel was away.
    readHeldModifiers();
}

void AppGridView::readHeldModifiers() {
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    setModifiers(held.testFlag(Qt::ControlModifier), held.testFlag(Qt::AltModifier));
}

void AppGridView::toolbarHidden() {
    delete monitor_.data();
}

QWidget* AppGridView::toolbar() const {
    return toolbar_;
}

int AppGridView::installedModifierMonitors() {
    return liveMonitors;
}

bool AppGridView::hasModifierMonitor() const {
    return !monitor_.isNull();
}

void AppGridView::setModifiers(bool command, bool option) {
    isCommandPressed_ = command;
    isOptionPressed_ = option;
    const CloseAllMode mode = closeAllMode();
    closeAllButton_->setFace(mode.symbol, mode.title);
}

bool AppGridView::showingHint() const {
    return info_->showingHint();
}

CloseAllMode AppGridView::closeAllMode() const {
    return AppGridModel::closeAllMode(isCommandPressed_, isOptionPressed_);
}

void AppGridView::chooseApps() {
    // The group chosen for is the one shown at the click.
    const QUuid groupID = group_.id;
    AppChooser::shared().choose(window(), [groupID](bool accepted, const QList<QUrl>& urls) {
        AppGridModel::addChosenApps(accepted, urls, groupID);
    });
}

void AppGridView::closeAll(Qt::KeyboardModifiers clickModifiers) {
    AppGridModel::run(AppGridModel::closeAllMode(clickModifiers).operation, group_.apps);
    postClosePanel();
}

void AppGridView::openAll() {
    AppLauncher::openAll(group_.apps);
    postClosePanel();
}

void AppGridView::openStandalone() {
    // Builds and starts the copy on this thread; the panel closes once that is over.
    StandaloneService::shared().detach(group_, true);
    postClosePanel();
}

}  // namespace pellora
