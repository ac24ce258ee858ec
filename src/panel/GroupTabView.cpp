/*
 * Lays out a sidebar of group rows beside one content page, and keeps both in step with a
 * PanelContentModel that holds the selection, the expanded state and the drop target. Clicks, the
 * header's toggle and drags go into the model, and its signals come back to the methods that
 * update the widgets. Selection, width and drop rings change at once, while row changes are queued
 * and collapsed into one refresh. Rows and rings are rebuilt together, and only when the order of
 * group ids differs. The page is replaced only when its kind or group differs.
 */
#include "panel/GroupTabView.h"

#include "panel/AppGridView.h"
#include "panel/ColorSchemeKey.h"
#include "panel/EmptyGroupsPlaceholder.h"
#include "panel/MostUsedAppsView.h"
#include "panel/PLGroupRow.h"
#include "panel/PLMostUsedRow.h"
#include "panel/PLSettingsButton.h"
#include "panel/ReorderPayload.h"
#include "panel/SidebarHairline.h"
#include "panel/SidebarMetrics.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "shell/PanelBackground.h"
#include "store/ConfigManager.h"
#include "store/PLThemeKey.h"
#include "store/PopupSettings.h"
#include "store/ThemeManager.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace pellora {

namespace {

constexpr qreal dropRingRadius = 8;
constexpr qreal dropRingWidth = 1.5;

// The card's shape in the coordinates of `widget`, a descendant of `root`.
QPainterPath cardShape(const QWidget* root, const QWidget* widget) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(root->rect()), panelBackground::cornerRadius,
                         panelBackground::cornerRadius);
    // mapTo() gives the widget's origin inside the root, and shifting back by it expresses the
    // card in the widget's own coordinates. For a widget at (10, 20) in the root, the card's
    // corner lands at (-10, -20).
    return shape.translated(-QPointF(widget->mapTo(root, QPoint(0, 0))));
}

}  // namespace

// The sidebar column on `sidebarBG`, kept inside the card's rounded corners.
class GroupTabView::Sidebar : public QWidget {
public:
    explicit Sidebar(GroupTabView* root) : QWidget(root), root_(root) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // This widget paints over the root's background, so an unclipped fill would cover the
        // card's rounded corners with square ones.
        painter.setClipPath(cardShape(root_, this));
        painter.fillRect(rect(), plTheme(this).sidebarBG);
    }

private:
    GroupTabView* root_;
};

// The card's border, drawn over everything inside it.
class GroupTabView::Border : public QWidget {
public:
    explicit Border(QWidget* parent) : QWidget(parent) {
        // The border covers the whole root and lies on top, so without this it would take every
        // click and drag meant for the widgets below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        panelBackground::paintBorder(painter, QRectF(rect()), plTheme(this));
    }
};

// The accent ring over a group row while a drag hovers it.
class GroupTabView::DropRing : public QWidget {
public:
    DropRing(PLGroupRow* row, const QUuid& id) : QWidget(row), id_(id) {
        // The ring covers its row, so the mouse has to pass through to it. It starts hidden until
        // showDropTarget() finds its id to be the target.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    const QUuid& id() const { return id_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on its path, so half of the stroke would fall outside the widget. With
        // a width of 1.5 the path moves in by 0.75 and its radius becomes 7.25, which puts the
        // stroke's outer edge on the widget's edge with a radius of 8.
        const qreal inset = dropRingWidth / 2;
        painter.setPen(QPen(PLTheme::accent(), dropRingWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset),
                                dropRingRadius - inset, dropRingRadius - inset);
    }

private:
    QUuid id_;
};

// Members are initialised in the header's order, which matters here: the sidebar must exist before
// its children, and the content area before its layout. The Most Used row and its gap start
// without a parent and get one when they join the list's layout.
GroupTabView::GroupTabView(QWidget* parent)
    : QWidget(parent),
      model_(new PanelContentModel(ConfigManager::shared(), PopupSettings::shared(),
                                   platform::NotificationCenter::shared(),
                                   platform::Dispatch::shared(), this)),
      sidebar_(new Sidebar(this)),
      header_(new SidebarHeader(sidebar_)),
      scroll_(new QScrollArea(sidebar_)),
      list_(new QVBoxLayout),
      mostUsedRow_(new PLMostUsedRow),
      mostUsedGap_(new QWidget),
      settingsButton_(new PLSettingsButton(sidebar_)),
      hairline_(new QWidget(this)),
      contentArea_(new QWidget(this)),
      contentLayout_(new QVBoxLayout(contentArea_)),
      border_(new Border(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The theme has to be set before the first page is built below, as MostUsedAppsView reads its
    // colours in its constructor.
    applyTheme();

    auto* column = new QVBoxLayout(sidebar_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header_);
    column->addWidget(new SidebarHairline(sidebar_));
    auto* listHolder = new QWidget;
    listHolder->setAttribute(Qt::WA_TranslucentBackground);
    listHolder->setLayout(list_);
    list_->setSpacing(2);
    list_->setContentsMargins(8, 6, 8, 4);
    list_->addWidget(mostUsedRow_);
    // The 8 after the Most Used row is on top of the list's spacing of 2 on either side.
    mostUsedGap_->setFixedHeight(8);
    list_->addWidget(mostUsedGap_);
    list_->addStretch(1);
    scroll_->setWidget(listHolder);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // setWidget() turned the list's own fill on; the sidebar paints behind it.
    listHolder->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);
    column->addWidget(new SidebarHairline(sidebar_));
    column->addWidget(settingsButton_);

    hairline_->setFixedWidth(1);
    // The hairline is a plain QWidget, and eventFilter() does its painting.
    hairline_->installEventFilter(this);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    contentLayout_->setSpacing(0);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(sidebar_);
    root->addWidget(hairline_);
    // The sidebar and the hairline have fixed widths, so the page takes all the width that is left
    // and gives or gains space when the sidebar expands or collapses.
    root->addWidget(contentArea_, 1);

    header_->setOnCreate([this](const AppGroup& group) { model_->createGroup(group); });
    connect(header_, &SidebarHeader::expandedChanged, model_,
            &PanelContentModel::setSidebarExpanded);
    connect(model_, &PanelContentModel::sidebarExpandedChanged, this, &GroupTabView::applyExpanded);
    connect(mostUsedRow_, &QAbstractButton::clicked, model_, &PanelContentModel::selectMostUsed);
    connect(model_, &PanelContentModel::selectionChanged, this, &GroupTabView::showSelection);
    // This is the one model signal that is queued, because refreshing may delete the row whose
    // event raised it. The others update existing rows directly.
    connect(model_, &PanelContentModel::rowsChanged, this, &GroupTabView::scheduleRefresh);
    connect(model_, &PanelContentModel::dropTargetChanged, this, &GroupTabView::showDropTarget);
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, &GroupTabView::applyTheme);

    // The signals report later changes only, so the first state is fetched here. refreshRows()
    // already reaches refreshPage() through showSelection(), which makes the next call return
    // early.
    refreshRows();
    refreshPage();
    applyExpanded();
    border_->raise();
}

GroupTabView::~GroupTabView() = default;

void GroupTabView::setNewGroupFormFactory(SidebarHeader::FormFactory factory) {
    header_->setFormFactory(std::move(factory));
}

void GroupTabView::setCompositorActive(bool active) {
    if (active != compositorActive_) {
        compositorActive_ = active;
        update();
    }
}

// Returns null for a group without a row, which includes a new group whose refresh is still
// queued.
PLGroupRow* GroupTabView::row(const QUuid& id) const {
    const auto found = std::find_if(rows_.begin(), rows_.end(),
                                    [&id](PLGroupRow* row) { return row->group().id == id; });
    return found == rows_.end() ? nullptr : *found;
}

QWidget* GroupTabView::dropRing(const QUuid& id) const {
    const auto found = std::find_if(rings_.begin(), rings_.end(),
                                    [&id](DropRing* ring) { return ring->id() == id; });
    return found == rings_.end() ? nullptr : *found;
}

void GroupTabView::applyTheme() {
    const ThemeManager& theme = ThemeManager::shared();
    setPLTheme(this, PLTheme::resolved(theme.effectiveScheme(), theme.glassyStyle()));
    setColorScheme(this, theme.effectiveScheme());
    panelBackground::themeApplied(this);
}

// The model is the one source of this state: the header's toggle goes to the model and returns
// here by signal. Rows created later get the state in refreshRows().
void GroupTabView::applyExpanded() {
    const bool expanded = model_->isSidebarExpanded();
    header_->setExpanded(expanded);
    mostUsedRow_->setExpanded(expanded);
    settingsButton_->setExpanded(expanded);
    for (PLGroupRow* row : rows_) {
        row->setExpanded(expanded);
    }
    sidebar_->setFixedWidth(expanded ? sidebarMetrics::expandedWidth
                                     : sidebarMetrics::collapsedWidth);
}

void GroupTabView::scheduleRefresh() {
    // Several changes in one turn share a single refresh: three rowsChanged signals queue one
    // call.
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    platform::Dispatch::shared().mainAsync(
        [this] {
            // Cleared before the work, so that a change raised during the refresh queues another
            // one instead of being lost.
            refreshPending_ = false;
            refreshRows();
            refreshPage();
        },
        this);
}

// Keeps the row widgets while the ids and their order are the same, and otherwise replaces them
// all. Renaming A in the list A, B updates its row in place, while moving to B, A builds two new
// rows.
void GroupTabView::refreshRows() {
    const bool showsMostUsed = PopupSettings::shared().showsMostUsed();
    mostUsedRow_->setVisible(showsMostUsed);
    mostUsedGap_->setVisible(showsMostUsed);

    const QList<AppGroup> ordered = model_->orderedGroups();
    // The form with four iterators also compares the lengths, so an added or removed group counts
    // as a difference.
    const bool sameRows = std::equal(
        ordered.begin(), ordered.end(), rows_.begin(), rows_.end(),
        [](const AppGroup& group, PLGroupRow* row) { return group.id == row->group().id; });
    if (!sameRows) {
        for (PLGroupRow* row : rows_) {
            list_->removeWidget(row);
            // Taking a widget out of a layout does not hide it, so the old row would stay visible
            // until its deferred deletion.
            row->hide();
            row->deleteLater();
        }
        rows_.clear();
        // Each ring is a child of its row and is deleted with it, so the two lists must be emptied
        // together to leave no dangling pointers.
        rings_.clear();
        // After the Most Used row and its gap, before the closing stretch.
        int index = 2;
        for (const AppGroup& group : ordered) {
            auto* row = new PLGroupRow(group);
            const QUuid id = group.id;
            // The captured id stays right for as long as the row lives, since setGroup() below
            // runs only with a group of the same id.
            connect(row, &QAbstractButton::clicked, model_,
                    [this, id] { model_->selectGroup(id); });
            row->setAcceptDrops(true);
            // The filter and the ring have to be in place before the layout first sizes the row,
            // because the ring gets its geometry from that Resize event.
            row->installEventFilter(this);
            rings_.push_back(new DropRing(row, id));
            // Two groups go in at 2 and 3, which pushes the stretch to 4 and keeps the rows at the
            // top.
            list_->insertWidget(index++, row);
            rows_.push_back(row);
        }
    }
    // Both lists now have the same length and order, so each index is valid in either.
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        PLGroupRow* row = rows_[index];
        if (!(row->group() == ordered.at(qsizetype(index)))) {
            row->setGroup(ordered.at(qsizetype(index)));
        }
        row->setShortcutDigit(model_->shortcutDigit(row->group()));
        row->setExpanded(model_->isSidebarExpanded());
    }
    // New rows start without selection or ring, so both states are applied again from the model.
    showSelection();
    showDropTarget();
}

// The kind and the group id identify a page, with a null id when there is no group. Going from
// group A to group B replaces the grid although the kind is the same, while a change inside A
// leaves its grid in place. page_ is a QPointer, so a page deleted elsewhere reads as null and is
// built again.
void GroupTabView::refreshPage() {
    const PanelContentModel::Page kind = model_->page();
    const std::optional<AppGroup> group = model_->shownGroup();
    const QUuid groupID = group ? group->id : QUuid();
    if (page_ && kind == pageKind_ && groupID == pageGroup_) {
        return;
    }
    if (page_) {
        // The old page may be running the code that led here (a tile's menu or drop).
        contentLayout_->removeWidget(page_);
        page_->hide();
        page_->deleteLater();
    }
    QWidget* page = nullptr;
    switch (kind) {
        case PanelContentModel::Page::mostUsed:
            page = new MostUsedAppsView(contentArea_);
            break;
        case PanelContentModel::Page::grid:
            // A fresh grid for each group.
            page = new AppGridView(*group, true, false, contentArea_);
            break;
        case PanelContentModel::Page::placeholder:
            page = new EmptyGroupsPlaceholder(contentArea_);
            break;
    }
    pageKind_ = kind;
    pageGroup_ = groupID;
    page_ = page;
    contentLayout_->addWidget(page);
    page->show();
    border_->raise();
}

void GroupTabView::showSelection() {
    const SidebarSelection selection = model_->selection();
    mostUsedRow_->setSelected(selection.isMostUsed());
    for (PLGroupRow* row : rows_) {
        // A selected group whose row is still to be built matches nothing here, and is highlighted
        // when refreshRows() calls this again.
        row->setSelected(selection == SidebarSelection::group(row->group().id));
    }
    refreshPage();
}

void GroupTabView::showDropTarget() {
    const std::optional<QUuid> target = model_->dropTargetGroupID();
    for (DropRing* ring : rings_) {
        // An empty optional equals no id, so without a target every ring is hidden.
        ring->setVisible(target == ring->id());
    }
}

void GroupTabView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a window is restored,
    // and do not count as the panel being displayed.
    if (!event->spontaneous()) {
        model_->displayed();
    }
}

void GroupTabView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ThemeManager& theme = ThemeManager::shared();
    panelBackground::paint(painter, QRectF(rect()), plTheme(this), theme.effectiveScheme(),
                           compositorActive_);
}

void GroupTabView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The border is in no layout, so it has to follow the root's size by hand.
    border_->setGeometry(rect());
}

bool GroupTabView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == hairline_) {
        if (event->type() == QEvent::Paint) {
            QPainter painter(hairline_);
            painter.fillRect(hairline_->rect(), plTheme(hairline_).hairline);
            return true;
        }
        return false;
    }
    if (auto* row = qobject_cast<PLGroupRow*>(watched)) {
        // Rows already replaced but not yet deleted still send events through this filter, and the
        // check keeps them from reaching the model.
        if (std::find(rows_.begin(), rows_.end(), row) != rows_.end()) {
            return rowEvent(row, event);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Returning true keeps the event from the row itself, so drags are handled entirely here.
bool GroupTabView::rowEvent(PLGroupRow* row, QEvent* event) {
    const QUuid id = row->group().id;
    switch (event->type()) {
        case QEvent::DragEnter: {
            auto* enter = static_cast<QDragEnterEvent*>(event);
            // Only drags with URLs are taken. After an ignored enter Qt sends the row no moves or
            // drop for that drag, so DragMove can accept without checking again.
            if (!enter->mimeData()->hasUrls()) {
                enter->ignore();
                return true;
            }
            enter->acceptProposedAction();
            model_->setDropTarget(true, id);
            return true;
        }
        case QEvent::DragMove:
            static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
            return true;
        case QEvent::DragLeave:
            model_->setDropTarget(false, id);
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // Qt sends no DragLeave after a drop, so the ring has to be cleared here, whether or
            // not the drop is then accepted.
            model_->setDropTarget(false, id);
            // Any store change lands in the rows on a later turn, so the row outlives this.
            if (model_->handleDrop(ReorderPayload::droppedTexts(*drop->mimeData()), id)) {
                drop->acceptProposedAction();
            } else {
                drop->ignore();
            }
            return true;
        }
        case QEvent::Resize:
            if (QWidget* ring = dropRing(id)) {
                ring->setGeometry(row->rowRect());
            }
            // False lets the row handle its own resize as well.
            return false;
        default:
            return false;
    }
}

}  // namespace pellora
