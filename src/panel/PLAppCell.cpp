/*
 * Shows one application and turns mouse, drag and menu input into launches and store changes.
 * Flags for hover, installed, file target and running feed presentation(), whose answer drives the
 * tweens, the icon child and the running mark. Clicks end in launch(), drops in handleDrop() and
 * menu entries in perform(). The installed state comes back later from a background check, started
 * when the tile gets another application. Menus, drags and drops hold a BusyScope, and
 * interactionEnded tells when the last one is over.
 */
#include "panel/PLAppCell.h"

#include "panel/PLAppIconTile.h"
#include "panel/ReorderPayload.h"
#include "panel/SpringEasing.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"
#include "shell/AppLauncher.h"
#include "shell/RunningAppsMonitor.h"
#include "shell/SpecFont.h"
#include "store/ConfigManager.h"
#include "store/Notifications.h"
#include "store/PLThemeKey.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionMenuItem>

#include <memory>

namespace pellora {

namespace {

using AppCellModel::MenuEntry;

constexpr double backgroundRadius = 8.0;
// Carries the entry's role from makeContextMenu to TileMenu, which is handed just the QAction when
// it draws.
constexpr const char* destructiveProperty = "pellora.destructive";

// Menu entries with the destructive role read in red.
class TileMenu : public QMenu {
public:
    using QMenu::QMenu;

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
        QMenu::initStyleOption(option, action);
        if (action && action->property(destructiveProperty).toBool()) {
            // Set after the base call, which fills the palette, and in three roles because styles
            // differ in which one they use for menu text.
            const QColor red(0xD7, 0x3A, 0x49);
            option->palette.setColor(QPalette::Text, red);
            option->palette.setColor(QPalette::WindowText, red);
            option->palette.setColor(QPalette::ButtonText, red);
        }
    }
};

// Qt reads a single & in menu text as a mnemonic mark, so it is doubled: "R&D" becomes "R&&D" and
// shows as "R&D".
QString menuTitle(const QString& text) {
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void postClosePanel() {
    platform::NotificationCenter::shared().post(closePanelNotification);
}

}  // namespace

// Counts instead of setting a flag because scopes can nest: dropping a tile on itself handles the
// drop inside the drag, so busy_ goes 1, 2, 1, 0 and interactionEnded fires once, at the end.
class PLAppCell::BusyScope {
public:
    explicit BusyScope(PLAppCell* cell) : cell_(cell) { ++cell->busy_; }
    ~BusyScope() {
        if (cell_ && --cell_->busy_ == 0) {
            Q_EMIT cell_->interactionEnded();
        }
    }
    // A copy would lower busy_ a second time without having raised it.
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    QPointer<PLAppCell> cell_;
};

// The callbacks of scale_ and ring_ write to icon_, so icon_ must stay declared before both tweens
// in the class; members are initialised in that order. hoverFill_ gets no callback, and paintEvent
// reads its value directly.
PLAppCell::PLAppCell(const AppItem& app, const QUuid& groupID, const QString& groupName,
                     bool isEditable, bool showsTitle, QWidget* parent)
    : QWidget(parent),
      app_(app),
      groupID_(groupID),
      groupName_(groupName),
      isEditable_(isEditable),
      showsTitle_(showsTitle),
      icon_(new PLAppIconTile(this)),
      hoverFill_(this),
      scale_(this, 1.0, [this](double value) { icon_->setIconScale(value); }),
      ring_(this, 0.0, [this](double value) { icon_->setRingOpacity(value); }) {
    setAcceptDrops(true);
    setFont(specFont(11.5));
    setFixedHeight(AppCellModel::height(showsTitle_));
    setMinimumWidth(AppCellModel::minimumWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&RunningAppsMonitor::shared(), &RunningAppsMonitor::runningBundleIDsChanged, this,
            &PLAppCell::updateRunning);
    running_ = RunningAppsMonitor::shared().runningBundleIDs().contains(app_.bundleID);
    icon_->setBundleID(app_.bundleID);
    elideTitle();
    layoutContent();
    // isInstalled_ starts true, so the tile looks and acts installed until this answer arrives.
    checkInstalled();
}

PLAppCell::~PLAppCell() = default;

void PLAppCell::setApp(const AppItem& app) {
    if (app == app_) {
        return;
    }
    // Compared before app_ is overwritten. A mere rename keeps the icon and the installed state.
    const bool otherApplication = app.bundleID != app_.bundleID;
    app_ = app;
    elideTitle();
    if (otherApplication) {
        icon_->setBundleID(app_.bundleID);
        updateRunning();
        checkInstalled();
    }
    update();
}

// Needs no repaint: neither value is drawn, and both are read when a drop or a menu entry is
// handled.
void PLAppCell::setGroup(const QUuid& groupID, const QString& groupName) {
    groupID_ = groupID;
    groupName_ = groupName;
}

void PLAppCell::setEditable(bool isEditable) {
    isEditable_ = isEditable;
}

void PLAppCell::setShowsTitle(bool showsTitle) {
    if (showsTitle == showsTitle_) {
        return;
    }
    showsTitle_ = showsTitle;
    setFixedHeight(AppCellModel::height(showsTitle_));
    layoutContent();
    update();
}

AppCellModel::Presentation PLAppCell::presentation() const {
    return AppCellModel::presentation(isHovered_, isInstalled_, isFileTargeted_, running_);
}

QSize PLAppCell::sizeHint() const {
    return {AppCellModel::minimumWidth, AppCellModel::height(showsTitle_)};
}

QSize PLAppCell::minimumSizeHint() const {
    return sizeHint();
}

void PLAppCell::launch() {
    if (!isInstalled_) {
        return;
    }
    AppLauncher::launchOrActivate(app_.bundleID);
    postClosePanel();
}

bool PLAppCell::handleDrop(const QStringList& urlTexts) {
    using Kind = AppCellModel::DropDecision::Kind;
    const AppCellModel::DropDecision decision = AppCellModel::dropDecision(
        urlTexts, isEditable_, !groupID_.isNull(), isInstalled_, app_.bundleID);
    switch (decision.kind) {
        case Kind::reorder:
            ConfigManager::shared().reorderApp(decision.bundleID, app_.bundleID, groupID_);
            return true;
        // Counts as accepted though nothing is done, so the drag source sees a drop that was
        // taken.
        case Kind::taken:
            return true;
        case Kind::openFiles:
            AppLauncher::open(decision.files, app_.bundleID);
            postClosePanel();
            return true;
        case Kind::refuse:
            return false;
    }
    return false;
}

std::vector<MenuEntry> PLAppCell::contextMenuItems() const {
    const bool running = RunningAppsMonitor::shared().runningBundleIDs().contains(app_.bundleID);
    return AppCellModel::menuEntries(running, isEditable_, groupID_, groupName_,
                                     platform::isAgentProcess(), ConfigManager::shared().groups());
}

QMenu* PLAppCell::makeContextMenu(QWidget* parent) {
    auto* menu = new TileMenu(parent);
    const QPointer<PLAppCell> self(this);
    for (const MenuEntry& entry : contextMenuItems()) {
        if (entry.action == MenuEntry::Action::separator) {
            menu->addSeparator();
            continue;
        }
        if (entry.action == MenuEntry::Action::moveTo) {
            // Parented to the menu because addMenu does not take ownership; deleting the menu then
            // deletes the submenu too.
            QMenu* submenu = new TileMenu(menuTitle(entry.title), menu);
            for (const MenuEntry::Target& target : entry.targets) {
                QAction* action = submenu->addAction(menuTitle(target.title));
                // The id is copied because entry and target belong to a temporary list that is
                // gone once the loop ends, before a click can come.
                connect(action, &QAction::triggered, this, [self, id = target.groupID] {
                    if (self) {
                        self->perform(MenuEntry::Action::moveTo, id);
                    }
                });
            }
            menu->addMenu(submenu);
            continue;
        }
        QAction* action = menu->addAction(menuTitle(entry.title));
        action->setProperty(destructiveProperty, entry.destructive);
        connect(action, &QAction::triggered, this, [self, kind = entry.action] {
            if (self) {
                self->perform(kind);
            }
        });
    }
    return menu;
}

void PLAppCell::perform(MenuEntry::Action action, const QUuid& target) {
    using Action = MenuEntry::Action;
    // Looked up when an entry runs, since the application may have quit while the menu was open;
    // each use below tests the result for null.
    auto running = [this] { return AppLauncher::runningApp(app_.bundleID); };
    switch (action) {
        case Action::showAllWindows:
            if (const platform::RunningApplicationPtr app = running()) {
                app->unhide();
                app->activate(platform::RunningApplication::Activation::AllWindows);
            }
            break;
        case Action::hide:
            if (const platform::RunningApplicationPtr app = running()) {
                app->hide();
            }
            break;
        case Action::quit:
            if (const platform::RunningApplicationPtr app = running()) {
                app->terminate();
            }
            break;
        case Action::forceQuit:
            if (const platform::RunningApplicationPtr app = running()) {
                app->forceTerminate();
            }
            break;
        case Action::open:
            AppLauncher::launchOrActivate(app_.bundleID);
            break;
        case Action::revealInFiles:
            AppLauncher::revealInFinder(app_.bundleID);
            break;
        case Action::moveTo:
            if (!groupID_.isNull()) {
                ConfigManager::shared().moveApp(app_.bundleID, groupID_, target);
            }
            break;
        case Action::remove:
            if (!groupID_.isNull()) {
                ConfigManager::shared().removeApp(app_.bundleID, groupID_);
            }
            break;
        case Action::separator:
            break;
    }
}

void PLAppCell::checkInstalled() {
    // The answer names the application it is for: a tile showing another one by then drops it.
    const platform::Workspace& workspace = platform::Workspace::shared();
    // Shared between the two lambdas: the first writes the answer and the second reads it. The
    // first captures no tile pointer, so it touches nothing of a tile deleted while the lookup
    // runs.
    auto installed = std::make_shared<bool>(true);
    const QString requested = app_.bundleID;
    platform::Dispatch::shared().global(
        [&workspace, installed, requested] {
            *installed = workspace.urlForApplication(requested).has_value();
        },
        [this, installed, requested] {
            if (requested == app_.bundleID) {
                setInstalled(*installed);
            }
        },
        this);
}

void PLAppCell::setInstalled(bool installed) {
    if (installed == isInstalled_) {
        return;
    }
    isInstalled_ = installed;
    icon_->setIconOpacity(presentation().iconOpacity);
    if (!installed) {
        // Ends a press already under way, so that moving on does not start a drag.
        pressed_ = false;
    }
    animateScale(true);
    hoverFill_.set(presentation().hoverBackground ? 1.0 : 0.0);
    update();
}

void PLAppCell::setHovered(bool hovered) {
    if (hovered == isHovered_) {
        return;
    }
    isHovered_ = hovered;
    // isHovered_ must be set first: both targets here come from presentation(), which reads the
    // flags.
    animateScale(true);
    hoverFill_.animateTo(presentation().hoverBackground ? 1.0 : 0.0, easeOutDuration, easeOut());
}

void PLAppCell::setFileTargeted(bool targeted) {
    if (targeted == isFileTargeted_) {
        return;
    }
    isFileTargeted_ = targeted;
    animateScale(false);
    ring_.animateTo(targeted ? 1.0 : 0.0, easeOutDuration, easeOut());
}

void PLAppCell::animateScale(bool spring) {
    scale_.animateTo(presentation().iconScale, spring ? springDuration : easeOutDuration,
                     spring ? springEasing() : easeOut());
}

void PLAppCell::updateRunning() {
    const bool running = RunningAppsMonitor::shared().runningBundleIDs().contains(app_.bundleID);
    if (running != running_) {
        running_ = running;
        // Repaints just the strip holding the mark. It is measured up from the bottom while
        // paintEvent places the mark from the top, so a change to the vertical metrics has to keep
        // the two in step.
        update(QRect(0, height() - AppCellModel::sidePadding - AppCellModel::markSize, width(),
                     AppCellModel::markSize));
    }
}

void PLAppCell::layoutContent() {
    // The icon widget is larger than the icon by its margin on each side, so it starts that much
    // higher. With a 48 icon and a margin of 4 it is 56 wide; in a cell 80 wide it sits at x 12
    // and the icon itself at 16.
    icon_->move((width() - icon_->width()) / 2, AppCellModel::topPadding - PLAppIconTile::margin);
}

void PLAppCell::elideTitle() {
    elidedTitle_ = fontMetrics().elidedText(app_.name, Qt::ElideRight, AppCellModel::iconSize);
}

void PLAppCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PLTheme theme = plTheme(this);
    if (hoverFill_.value() > 0 && isInstalled_) {
        QColor fill = theme.hoverBG;
        fill.setAlphaF(fill.alphaF() * static_cast<float>(hoverFill_.value()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), backgroundRadius, backgroundRadius);
    }
    // y walks down the cell: with titles off, the mark takes the place right under the icon.
    int y = AppCellModel::topPadding + AppCellModel::iconSize + AppCellModel::spacing;
    if (showsTitle_) {
        const QRect title((width() - AppCellModel::iconSize) / 2, y, AppCellModel::iconSize,
                          AppCellModel::titleHeight);
        painter.setPen(theme.text);
        painter.drawText(title, Qt::AlignCenter | Qt::TextSingleLine, elidedTitle_);
        y += AppCellModel::titleHeight + AppCellModel::spacing;
    }
    if (presentation().runningMark) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.text3);
        painter.drawEllipse(QRectF((width() - AppCellModel::markSize) / 2.0, y,
                                   AppCellModel::markSize, AppCellModel::markSize));
    }
}

void PLAppCell::resizeEvent(QResizeEvent*) {
    layoutContent();
}

void PLAppCell::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        elideTitle();
    }
    QWidget::changeEvent(event);
}

void PLAppCell::enterEvent(QEnterEvent*) {
    setHovered(true);
}

void PLAppCell::leaveEvent(QEvent*) {
    setHovered(false);
}

void PLAppCell::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        pressPosition_ = event->position().toPoint();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PLAppCell::mouseMoveEvent(QMouseEvent* event) {
    // A drag starts once the pointer has gone far enough from the press: with a start distance of
    // 10, moving 6 across and 5 down gives 11 and starts one.
    if (pressed_ && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - pressPosition_).manhattanLength() >=
            QApplication::startDragDistance()) {
        // Cleared before the drag's loop starts, so the gesture can neither start a second drag
        // nor end as a click that launches.
        pressed_ = false;
        startDrag();
    }
}

void PLAppCell::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool click = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) {
        launch();
    }
}

void PLAppCell::startDrag() {
    // The press is already used up here, so in a fixed grid a long enough move does nothing, not
    // even a launch.
    if (!isEditable_) {
        return;
    }
    const std::optional<QUrl> payload = ReorderPayload::url(app_.bundleID);
    if (!payload) {
        return;
    }
    auto* data = new QMimeData;
    data->setUrls({*payload});
    // The drag runs its own loop; the drop, and the store change it makes, happen inside it.
    const QPointer<PLAppCell> self(this);
    const BusyScope busy(this);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(grab());
    drag->setHotSpot(pressPosition_);
    // The returned action is not used: the tile that takes the drop changes the store in its own
    // handleDrop.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    if (self) {
        self->setFileTargeted(false);
    }
}

void PLAppCell::dragEnterEvent(QDragEnterEvent* event) {
    // Accepts any URLs for now and lights the ring; whether the drop is taken is decided in
    // handleDrop.
    if (event->mimeData()->hasUrls()) {
        setFileTargeted(true);
        event->acceptProposedAction();
    }
}

void PLAppCell::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void PLAppCell::dragLeaveEvent(QDragLeaveEvent*) {
    setFileTargeted(false);
}

void PLAppCell::dropEvent(QDropEvent* event) {
    // Declared first so it is released last, after the event has its answer.
    const BusyScope busy(this);
    setFileTargeted(false);
    if (handleDrop(ReorderPayload::droppedTexts(*event->mimeData()))) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void PLAppCell::contextMenuEvent(QContextMenuEvent* event) {
    // The menu may swallow the release that would clear this.
    pressed_ = false;
    const QPointer<PLAppCell> self(this);
    const BusyScope busy(this);
    // Made without a parent, so this pointer is the sole owner even if the tile is deleted during
    // the loop. It is declared after busy, so the menu is gone before interactionEnded fires.
    std::unique_ptr<QMenu> menu(makeContextMenu());
    // The menu runs its own loop; an entry's store change is applied by the grid afterwards.
    menu->exec(event->globalPos());
    if (self) {
        // Enter and leave events can be missed while the menu is up, so hover is worked out again
        // from the cursor.
        self->setHovered(self->rect().contains(self->mapFromGlobal(QCursor::pos())));
    }
}

}  // namespace pellora
