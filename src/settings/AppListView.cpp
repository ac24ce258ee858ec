/*
 * Builds the editor's widgets and keeps them in step with the model. Drops, chosen applications,
 * row drags and remove buttons change the model, whose changed signal runs modelChanged(), and
 * that brings the widgets back into line. Rows are not patched one by one: rowsShown_ holds the
 * applications last built, and a draft that differs from it schedules a full rebuild on the main
 * queue. The drop highlight takes the same way round, from the container to the model and back to
 * setHighlight(), which fades an overlay. Both overlays are children of the container's drop
 * target, so the container has to exist before them.
 */
#include "settings/AppListView.h"

#include "platform/Dispatch.h"
#include "settings/AppDropContainer.h"
#include "settings/AppListViewModel.h"
#include "settings/AppRow.h"
#include "settings/GroupIdentityHeader.h"
#include "settings/PaneWidgets.h"
#include "shell/AdaptedTexts.h"
#include "shell/AppChooser.h"
#include "shell/SpecFont.h"
#include "shell/Symbols.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace pellora {

namespace {

constexpr qreal highlightPeak = 0.1;
constexpr int highlightMilliseconds = 120;
constexpr int emptySymbolPoints = 40;
constexpr qreal title2Points = 17;

// A fill of the accent colour over the list; it takes no mouse events.
class HighlightOverlay : public QWidget {
public:
    explicit HighlightOverlay(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setOpacity(qreal opacity) {
        opacity_ = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (opacity_ <= 0) {
            return;
        }
        // The colour is read at each paint, so a new palette needs no extra handling here.
        QColor fill = pane::accent(palette());
        fill.setAlphaF(opacity_);
        QPainter(this).fillRect(rect(), fill);
    }

private:
    qreal opacity_ = 0;
};

}  // namespace

AppListView::AppListView(const QUuid& groupId, QWidget* parent)
    : AppListView(std::make_unique<AppListViewModel>(groupId), parent) {}

AppListView::AppListView(std::unique_ptr<AppListViewModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new GroupIdentityHeader(
        *model_, [this] { chooseApps(); }, [this] { model_->applyDraft(); }, this);
    header_->addApplyShortcuts(this);
    column->addWidget(header_);
    divider_ = new QFrame(this);
    divider_->setFrameShape(QFrame::HLine);
    divider_->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider_);

    list_ = new QListWidget;
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are dragged into another order; anything else dropped is the container's.
    list_->setDragDropMode(QAbstractItemView::InternalMove);
    list_->setDefaultDropAction(Qt::MoveAction);
    list_->setDragDropOverwriteMode(false);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows take the list's width; nothing to scroll sideways.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setAccessibleName(QStringLiteral("Apps"));
    // The list reorders its own rows during a drag; this signal is how the draft hears of it.
    connect(list_->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int first, int last, const QModelIndex&, int destination) {
                rowsMoved(first, last, destination);
            });
    // Neither handler touches the widgets: both change the model, and the view reacts to its
    // signal.
    container_ = new AppDropContainer(
        list_, [this](const QList<QUrl>& urls) { model_->addApps(urls); },
        [this](bool on) { model_->setDropTargeted(on); }, this);
    auto* inset = new QVBoxLayout;
    inset->setContentsMargins(10, 8, 10, 8);
    inset->addWidget(container_);
    column->addLayout(inset, 1);

    QWidget* viewport = container_->dropTarget();
    // A child of the viewport outside any layout, so it lies over the rows' area and gets its
    // geometry from layOverlays().
    empty_ = new QWidget(viewport);
    empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* empty = new QVBoxLayout(empty_);
    empty->setSpacing(8);
    empty->addStretch(1);
    auto* symbol = new QLabel(empty_);
    const qreal ratio = devicePixelRatioF();
    QPixmap grid = QPixmap::fromImage(Symbols::shared().image(
        QStringLiteral("square.grid.2x2"), emptySymbolPoints, pane::secondary(palette()), ratio));
    grid.setDevicePixelRatio(ratio);
    symbol->setPixmap(grid);
    symbol->setAlignment(Qt::AlignCenter);
    empty->addWidget(symbol);
    QLabel* title = pane::plainLabel(QStringLiteral("No Apps"), title2Points, empty_);
    title->setFont(specFont(title2Points, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    empty->addWidget(title);
    QLabel* hint =
        pane::secondaryLabel(adaptedTexts::dropHint.toString(), pane::bodyPoints, empty_);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    empty->addWidget(hint);
    empty->addStretch(1);

    auto* highlight = new HighlightOverlay(viewport);
    highlight_ = highlight;
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(highlightMilliseconds);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    // The lambda keeps the overlay under its own type, since highlight_ is a plain QWidget pointer
    // without setOpacity(). The opacity is also stored, because the next fade starts from it.
    connect(fade_, &QVariantAnimation::valueChanged, this, [this, highlight](const QVariant& v) {
        highlightOpacity_ = v.toReal();
        highlight->setOpacity(highlightOpacity_);
    });
    // The overlays have no layout to resize them, so the viewport's resize events are watched
    // instead.
    viewport->installEventFilter(this);

    connect(model_.get(), &AppListViewModel::changed, this, &AppListView::modelChanged);
    // The first rows are built directly, as no row's handler can be running yet. This also fills
    // rowsShown_, so the modelChanged() that follows finds nothing to rebuild and only sets
    // visibility and titles.
    rebuildRows();
    modelChanged();
}

// Members are destroyed before the QWidget base deletes the remaining children. Left to the base,
// the header and the rows would outlive model_, to which they hold references or handlers.
AppListView::~AppListView() {
    // The header and the rows read the model until they go.
    delete header_;
    delete container_;
}

void AppListView::setGroupId(const QUuid& groupId) {
    model_->setGroupId(groupId);
}

QString AppListView::title() const {
    return model_->title();
}

QString AppListView::subtitle() const {
    return model_->subtitle();
}

void AppListView::chooseApps() {
    // The callback holds a guarded pointer to the model and not the view, so an answer that comes
    // after the editor is gone is ignored.
    const QPointer<AppListViewModel> model = model_.get();
    AppChooser::shared().choose(this, [model](bool accepted, const QList<QUrl>& urls) {
        if (accepted && model) {
            model->addApps(urls);
        }
    });
}

QList<AppRow*> AppListView::rows() const {
    QList<AppRow*> rows;
    for (int i = 0; i < list_->count(); ++i) {
        if (auto* row = qobject_cast<AppRow*>(list_->itemWidget(list_->item(i)))) {
            rows.append(row);
        }
    }
    return rows;
}

// Runs for any change of the model, without being told which. Each part is therefore compared with
// what is shown, or is harmless to set again.
void AppListView::modelChanged() {
    const bool inRange = model_->isInRange();
    header_->setVisible(inRange);
    divider_->setVisible(inRange);
    setHighlight(model_->isDropTargeted());
    empty_->setVisible(model_->draft().apps.isEmpty());
    // After a row drag rowsShown_ still has the old order, so the new draft differs and the rows
    // are built again from it.
    if (model_->draft().apps != rowsShown_) {
        scheduleRows();
    }
    // The emission during construction comes before anyone outside can connect, so an owner has to
    // read title() and subtitle() itself for the first values.
    if (title() != titleShown_ || subtitle() != subtitleShown_) {
        titleShown_ = title();
        subtitleShown_ = subtitle();
        Q_EMIT titlesChanged(titleShown_, subtitleShown_);
    }
}

// Several changes before the queued call runs share one rebuild, which reads the draft as it is by
// then.
void AppListView::scheduleRows() {
    if (rowsScheduled_) {
        return;
    }
    rowsScheduled_ = true;
    // The change may come from a row's own button, a drop or Apply, still running.
    platform::Dispatch::shared().mainAsync(
        [view = QPointer<AppListView>(this)] {
            if (view) {
                // Cleared before the rebuild, so a change made during it can schedule another.
                view->rowsScheduled_ = false;
                view->rebuildRows();
            }
        },
        this);
}

void AppListView::rebuildRows() {
    // The copy is what the loop walks and what modelChanged() compares with later. It has to be
    // taken at each rebuild, or the next change would be judged against older rows.
    rowsShown_ = model_->draft().apps;
    list_->clear();
    for (const AppItem& app : rowsShown_) {
        auto* item = new QListWidgetItem(list_);
        // The flags leave out Qt::ItemIsDropEnabled, so a dragged row lands between rows and not
        // on one.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        // Read by assistive tools and carried by a row drag; the row shows it as plain text.
        item->setData(Qt::AccessibleTextRole, app.name);
        // The handler holds the application by value and not its row number, which a move or a
        // removal would make stale.
        auto* row = new AppRow(app, [this, app] { model_->removeApp(app); });
        item->setSizeHint(row->sizeHint());
        list_->setItemWidget(item, row);
    }
    layOverlays();
}

// The destination is an insertion point counted before the move, as Qt reports it. With rows A, B,
// C, dragging A to the end gives first 0, last 0 and destination 3, and the draft becomes B, C, A.
// Rows 1 to 2 moved together give the offsets 1 and 2.
void AppListView::rowsMoved(int first, int last, int destination) {
    QList<qsizetype> offsets;
    for (int row = first; row <= last; ++row) {
        offsets.append(row);
    }
    // The list has moved its rows already; the draft follows, and the rows are rebuilt from
    // it on the next turn.
    model_->moveApps(offsets, destination);
}

// Starts from the opacity reached so far, so a drag that leaves early does not make the colour
// jump: at 0.04 on the way up, the fade runs from 0.04 down to 0. The early return matters because
// modelChanged() calls this for unrelated changes too, and each would otherwise restart the fade.
void AppListView::setHighlight(bool on) {
    if (on == highlighted_) {
        return;
    }
    highlighted_ = on;
    fade_->stop();
    fade_->setStartValue(highlightOpacity_);
    fade_->setEndValue(on ? highlightPeak : 0.0);
    fade_->start();
}

// The event is only observed; it goes on to the viewport as usual.
bool AppListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == container_->dropTarget() && event->type() == QEvent::Resize) {
        layOverlays();
    }
    return QWidget::eventFilter(watched, event);
}

// Runs after each rebuild as well as on resize, because new row widgets join the viewport above
// its older children. The highlight is raised last and so covers the empty state too. A viewport
// 300 wide leaves 252 for the hint.
void AppListView::layOverlays() {
    const QRect area = container_->dropTarget()->rect();
    empty_->setGeometry(area.adjusted(24, 0, -24, 0));
    highlight_->setGeometry(area);
    empty_->raise();
    highlight_->raise();
}

}  // namespace pellora
