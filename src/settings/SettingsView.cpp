/*
 * Shows the settings sidebar beside the chosen page and keeps both in step with the model. Clicks,
 * keys and drops only change the model; its signals, and those of the group and suggestion stores,
 * queue one refresh() on the main queue. That refresh remakes stale rows, swaps the page if the
 * selection asks for another, then updates marks and titles. Replaced pages are hidden and kept
 * until no menu or dialog runs, because their code may still be on the call stack.
 */
#include "settings/SettingsView.h"

#include "platform/Dispatch.h"
#include "settings/GroupRow.h"
#include "settings/GroupSuggestionService.h"
#include "settings/ModalBlocking.h"
#include "settings/PaneWidgets.h"
#include "settings/SettingsSidebarLabel.h"
#include "settings/SuggestionRow.h"
#include "shell/SpecFont.h"
#include "shell/Symbols.h"
#include "store/ConfigManager.h"

#include <QApplication>
#include <QDialog>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace pellora {

namespace {

constexpr int addSymbolPixels = 18;
constexpr qreal headlinePoints = 13;

// The secondary text colour of the palette `from`, so that it follows a theme change.
void setSecondary(QWidget* widget, const QPalette& from) {
    // Starts from the view's palette and not the widget's own, whose text colour an earlier call
    // has already replaced.
    QPalette palette = from;
    palette.setColor(QPalette::WindowText, pane::secondary(from));
    widget->setPalette(palette);
}

// Nothing of a menu or a dialog is running, so a page can go at once.
bool nothingModalRuns() {
    return !QApplication::activePopupWidget() && !QApplication::activeModalWidget();
}

}  // namespace

SettingsView::SettingsView(SettingsPages pages, QWidget* parent)
    : QWidget(parent), pages_(std::move(pages)) {
    setMinimumSize(minimumContentSize);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(buildSidebar());
    splitter_->addWidget(buildDetail());
    // Extra width goes to the detail; the sidebar keeps its size when the window grows.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({220, 460});
    layout->addWidget(splitter_);

    connect(&ConfigManager::shared(), &ConfigManager::groupsChanged, this,
            &SettingsView::scheduleRefresh);
    connect(&GroupSuggestionService::shared(), &GroupSuggestionService::changed, this,
            &SettingsView::scheduleRefresh);
    // The marks move at once, while the page swap waits for the next turn, since the change may
    // come from a handler inside the page or a row.
    connect(&model_, &SettingsModel::sidebarItemChanged, this, [this] {
        showSelection();
        scheduleDetailRefresh();
    });
    // Needs addButton_ and the filled secondaries_, so it comes after both build calls.
    showSecondaries();
    // The first refresh is direct, not queued, so the view has its rows and page before it is
    // shown. rowsStale_ starts true, which makes it build the rows.
    refresh();
}

SettingsView::~SettingsView() = default;

void SettingsView::showSecondaries() {
    for (QWidget* widget : std::as_const(secondaries_)) {
        setSecondary(widget, palette());
    }
    addButton_->setIcon(QIcon(QPixmap::fromImage(
        Symbols::shared().image(QStringLiteral("plus"), addSymbolPixels, pane::secondary(palette()),
                                devicePixelRatioF()))));
}

void SettingsView::changeEvent(QEvent* event) {
    // The secondary widgets hold palettes of their own, and the plus icon is a pixmap of fixed
    // colour, so neither follows the new palette unless it is set again.
    if (event->type() == QEvent::PaletteChange) {
        showSecondaries();
    }
    QWidget::changeEvent(event);
}

QWidget* SettingsView::buildSidebar() {
    sidebar_ = new QScrollArea(this);
    sidebar_->setMinimumWidth(sidebarMinimumWidth);
    sidebar_->setWidgetResizable(true);
    sidebar_->setFrameShape(QFrame::NoFrame);
    sidebar_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget(sidebar_);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(2);

    for (const SettingsModel::Link& link : SettingsModel::links()) {
        auto* label = new SettingsSidebarLabel(link.title, link.symbol, column);
        const SettingsSidebarItem item = SettingsSidebarItem::pane(link.kind);
        connect(label, &SettingsSidebarRow::clicked, this, [this, item] {
            // The Delete and arrow shortcuts work only while the groups list has the focus, so a
            // click on a pane link moves the focus there too.
            groupsList_->setFocus(Qt::MouseFocusReason);
            model_.setSidebarItem(item);
        });
        layout->addWidget(label);
        links_.append(label);
    }
    layout->addSpacing(12);

    suggested_ = new QWidget(column);
    suggestedRows_ = new QVBoxLayout(suggested_);
    suggestedRows_->setContentsMargins(8, 0, 8, 8);
    suggestedRows_->setSpacing(4);
    QLabel* suggestedHeader =
        pane::plainLabel(QStringLiteral("Suggested"), pane::subheadlinePoints, suggested_);
    secondaries_.append(suggestedHeader);
    // The header must stay the first item of this layout: rebuildRows() deletes whatever is at
    // index 1 and beyond.
    suggestedRows_->addWidget(suggestedHeader);
    layout->addWidget(suggested_);

    error_ = pane::plainLabel(QString(), pane::captionPoints, column);
    secondaries_.append(error_);
    error_->setWordWrap(true);
    error_->setContentsMargins(8, 0, 8, 8);
    layout->addWidget(error_);

    groupsList_ = new QWidget(column);
    groupsList_->setFocusPolicy(Qt::StrongFocus);
    groupsList_->setAcceptDrops(true);
    // The list is a plain QWidget, so its drag and drop events are handled in eventFilter().
    groupsList_->installEventFilter(this);
    groupsLayout_ = new QVBoxLayout(groupsList_);
    groupsLayout_->setContentsMargins(0, 0, 0, 0);
    groupsLayout_->setSpacing(2);
    auto* header = new QWidget(groupsList_);
    auto* headerLine = new QHBoxLayout(header);
    headerLine->setContentsMargins(8, 0, 4, 0);
    headerLine->setSpacing(2);
    QLabel* groupsHeader =
        pane::plainLabel(SettingsModel::sidebarTitle(), pane::bodyPoints, header);
    secondaries_.append(groupsHeader);
    headerLine->addWidget(groupsHeader);
    headerLine->addStretch(1);
    addButton_ = new QToolButton(header);
    addButton_->setAutoRaise(true);
    addButton_->setToolTip(QStringLiteral("Add Group"));
    addButton_->setAccessibleName(QStringLiteral("Add Group"));
    addButton_->setIconSize(QSize(addSymbolPixels, addSymbolPixels));
    addButton_->setIcon(QIcon(QPixmap::fromImage(
        Symbols::shared().image(QStringLiteral("plus"), addSymbolPixels, pane::secondary(palette()),
                                devicePixelRatioF()))));
    connect(addButton_, &QToolButton::clicked, this, &SettingsView::showAddGroupSheet);
    headerLine->addWidget(addButton_);
    // The header goes in before any group row, and rebuildRows() takes out only what is in rows_,
    // so it stays on top.
    groupsLayout_->addWidget(header);
    layout->addWidget(groupsList_);
    layout->addStretch(1);

    // The list's own delete: only while the groups list has the focus, never a text field, and
    // never behind a dialog.
    for (const QKeySequence& key :
         {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)}) {
        auto* shortcut = new QShortcut(key, groupsList_);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (!blockedByModal(window())) {
                deleteSelectedGroup();
            }
        });
    }

    // Up and Down walk the links and the groups, as one list.
    for (const auto& [key, step] : {std::pair(Qt::Key_Up, -1), std::pair(Qt::Key_Down, 1)}) {
        auto* shortcut = new QShortcut(QKeySequence(key), groupsList_);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // `step = step` makes a copy because C++17 lambdas can't capture a structured binding by
        // name.
        connect(shortcut, &QShortcut::activated, this, [this, step = step] {
            if (!blockedByModal(window())) {
                moveSelection(step);
            }
        });
    }

    sidebar_->setWidget(column);
    return sidebar_;
}

QWidget* SettingsView::buildDetail() {
    auto* detail = new QWidget(this);
    auto* layout = new QVBoxLayout(detail);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* band = new QWidget(detail);
    // Fixed keeps the band at the height of its labels, so it shrinks when the subtitle is hidden
    // and never takes room from the page.
    band->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* bandLayout = new QVBoxLayout(band);
    bandLayout->setContentsMargins(16, 10, 16, 10);
    bandLayout->setSpacing(0);
    title_ = pane::plainLabel(QString(), headlinePoints, band);
    title_->setFont(specFont(headlinePoints, QFont::DemiBold));
    subtitle_ = pane::plainLabel(QString(), pane::captionPoints, band);
    secondaries_.append(subtitle_);
    bandLayout->addWidget(title_);
    bandLayout->addWidget(subtitle_);
    layout->addWidget(band);
    auto* rule = new QFrame(detail);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    // A plain frame is drawn in the WindowText colour, so the secondary palette softens the line
    // as it does the labels.
    secondaries_.append(rule);
    layout->addWidget(rule);
    // The page's place takes the rest of the height, with a page or without, so the title
    // stays at the top.
    auto* holder = new QWidget(detail);
    holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pageLayout_ = new QVBoxLayout(holder);
    pageLayout_->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(holder, 1);
    return detail;
}

void SettingsView::scheduleRefresh() {
    // Set even when a refresh is already queued. A selection change followed by a group change in
    // one turn then gives a single refresh that also remakes the rows.
    rowsStale_ = true;
    scheduleDetailRefresh();
}

void SettingsView::scheduleDetailRefresh() {
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    platform::Dispatch::shared().mainAsync(
        [this] {
            // Cleared before the work, so that a change made during refresh() queues another one
            // instead of being lost.
            refreshPending_ = false;
            refresh();
        },
        this);
}

void SettingsView::refresh() {
    if (rowsStale_) {
        rowsStale_ = false;
        rebuildRows();
    }
    // The order matters: showSelection() marks rows that may just have been made, and showTitles()
    // reads properties of the page that showDetail() puts in place.
    showDetail();
    showSelection();
    showTitles();
}

void SettingsView::rebuildRows() {
    for (GroupRow* row : rows_) {
        groupsLayout_->removeWidget(row);
        // The row is handed to its own retire() and not deleted here; rows_ then forgets it, so
        // nothing below touches it again.
        row->retire();
    }
    rows_.clear();
    const QList<AppGroup>& groups = model_.groups();
    for (qsizetype offset = 0; offset < groups.size(); ++offset) {
        auto* row = new GroupRow(groups[offset], offset, model_, groupsList_);
        // The click captures the identifier and not the offset, which would point at another group
        // once the list is reordered.
        const QUuid id = groups[offset].id;
        connect(row, &SettingsSidebarRow::clicked, this, [this, id] {
            groupsList_->setFocus(Qt::MouseFocusReason);
            model_.setSidebarItem(SettingsSidebarItem::group(id));
        });
        row->setContextMenuPolicy(Qt::DefaultContextMenu);
        groupsLayout_->addWidget(row);
        rows_.append(row);
    }

    // takeAt() gives up the layout item but not its widget, so both are deleted by hand. With a
    // header and three rows, index 1 is taken three times and the header remains.
    while (suggestedRows_->count() > 1) {
        QLayoutItem* item = suggestedRows_->takeAt(1);
        delete item->widget();
        delete item;
    }
    for (const SuggestedGroup& suggestion : GroupSuggestionService::shared().suggestions()) {
        suggestedRows_->addWidget(new SuggestionRow(suggestion, suggested_));
    }
    suggested_->setVisible(model_.showsSuggestions());
    const std::optional<QString>& message = GroupSuggestionService::shared().errorMessage();
    error_->setText(message.value_or(QString()));
    // The text and the visibility have separate sources: the message comes from the service, while
    // the model decides whether it shows.
    error_->setVisible(model_.showsError());
}

void SettingsView::retirePage() {
    if (!page_) {
        return;
    }
    pageLayout_->removeWidget(page_);
    // Without this, a property change on the hidden page would still be watched. The page also
    // stays a child of the holder, so it goes with the view if it is never swept up before.
    page_->removeEventFilter(this);
    page_->hide();
    retiredPages_.append(page_);
    page_ = nullptr;
}

void SettingsView::showDetail() {
    const std::optional<SettingsSidebarItem> wanted = model_.detail();
    // A page whose item is unchanged is kept, with whatever state its widgets hold, when only the
    // rows change. The second test covers a wanted page that doesn't exist, because the factory
    // gave null or the page was deleted; it is asked for again at each refresh.
    if (wanted != pageItem_ || (!page_ && wanted)) {
        retirePage();
        pageItem_ = wanted;
        QWidget* made = nullptr;
        if (wanted && wanted->isGroup()) {
            // Calling an empty std::function throws, so a missing factory counts as no page.
            made = pages_.editor ? pages_.editor(wanted->groupId, this) : nullptr;
        } else if (wanted) {
            made = pages_.pane ? pages_.pane(wanted->kind, this) : nullptr;
        }
        if (made) {
            page_ = made;
            // Lets the view notice when the page changes its title properties later on.
            page_->installEventFilter(this);
            pageLayout_->addWidget(page_);
            page_->show();
        }
    }
    // A page that ran this turn's dialog or menu is kept until that has returned.
    if (nothingModalRuns()) {
        // While a menu or dialog is up the list is kept, and a later refresh tries again. An entry
        // already deleted elsewhere reads as null, and deleting null does nothing.
        for (const QPointer<QWidget>& retired : std::as_const(retiredPages_)) {
            delete retired.data();
        }
        retiredPages_.clear();
    }
}

void SettingsView::showSelection() {
    for (SettingsSidebarLabel* link : std::as_const(links_)) {
        // A label carries a title but no kind, so the kind is that of the link with the same
        // title. This relies on distinct titles and on links() still holding those the labels were
        // made from.
        const auto found =
            std::find_if(SettingsModel::links().begin(), SettingsModel::links().end(),
                         [link](const SettingsModel::Link& l) { return l.title == link->title(); });
        link->setSelected(model_.isSelected(SettingsSidebarItem::pane(found->kind)));
    }
    for (GroupRow* row : std::as_const(rows_)) {
        row->setSelected(model_.isSelected(SettingsSidebarItem::group(row->group().id)));
    }
}

void SettingsView::showTitles() {
    QString title = model_.detailTitle();
    QString subtitle = model_.detailSubtitle();
    if (page_) {
        const QVariant ownTitle = page_->property("navigationTitle");
        // A page with its own title replaces both texts. If it sets no subtitle the line is empty
        // and hidden, and the model's subtitle isn't mixed in.
        if (ownTitle.isValid()) {
            title = ownTitle.toString();
            subtitle = page_->property("navigationSubtitle").toString();
        }
    }
    title_->setText(title);
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
    // window() returns the view itself when it has no parent window, and then there is no host to
    // name.
    if (window() != this) {
        window()->setWindowTitle(title);
    }
}

void SettingsView::showAddGroupSheet() {
    // sheet_ is a QPointer and turns null once the closed sheet is deleted, so one sheet can be
    // open at a time and the button works again afterwards.
    if (sheet_ || !pages_.addGroupSheet) {
        return;
    }
    // The sheet belongs to the window and holds this callback, so it must not assume that the view
    // is still alive when it calls back.
    QPointer<SettingsView> self(this);
    QDialog* sheet = pages_.addGroupSheet(window(), QString(), QString::fromUtf8(emptyGroupEmoji),
                                          [self](const AppGroup& group) {
                                              if (self) {
                                                  self->model_.addGroup(group);
                                              }
                                          });
    if (!sheet) {
        return;
    }
    // Comes after the null check, so a factory that makes no sheet leaves the model unchanged.
    model_.setShowAddGroup(true);
    sheet_ = sheet;
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // finished is sent for accept and cancel alike, so selectPendingGroup() runs in both cases.
    connect(sheet, &QDialog::finished, this, [this] { model_.selectPendingGroup(); });
    sheet->open();
}

void SettingsView::deleteSelectedGroup() {
    // There is no offset when no group is selected, as with a pane, and the key then does nothing.
    if (const std::optional<qsizetype> offset = model_.selectedGroupOffset()) {
        model_.deleteGroups({*offset});
    }
}

void SettingsView::moveSelection(int step) {
    QList<SettingsSidebarItem> items;
    for (const SettingsModel::Link& link : SettingsModel::links()) {
        items.append(SettingsSidebarItem::pane(link.kind));
    }
    for (const AppGroup& group : model_.groups()) {
        items.append(SettingsSidebarItem::group(group.id));
    }
    const qsizetype current =
        model_.sidebarItem() ? items.indexOf(*model_.sidebarItem()) : qsizetype(-1);
    // With six links and two groups the positions are 0 to 7. Down from 5 reaches the first group
    // at 6, and Down from 7 stays at 7. With nothing selected, or a selected item no longer
    // listed, Down starts at 0 and Up at 7.
    const qsizetype next = current < 0 ? (step > 0 ? 0 : items.size() - 1)
                                       : std::clamp<qsizetype>(current + step, 0, items.size() - 1);
    model_.setSidebarItem(items[next]);
}

qsizetype SettingsView::dropOffset(int y) const {
    qsizetype offset = 0;
    for (const GroupRow* row : rows_) {
        // Each row's middle is the border. With centres at 20, 50 and 80, a drop at 60 gives 2,
        // before the third row, and one at 90 gives 3, the end. Rows are children of the groups
        // list, so their geometry shares its coordinates with `y`.
        if (y < row->geometry().center().y()) {
            return offset;
        }
        ++offset;
    }
    return offset;
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == groupsList_) {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                // One cast serves both cases, since QDragEnterEvent derives from QDragMoveEvent.
                // The enter must be accepted too, or Qt sends no drop.
                auto* drag = static_cast<QDragMoveEvent*>(event);
                if (GroupRow::draggedOffset(drag->mimeData(), model_.groups())) {
                    drag->setDropAction(Qt::MoveAction);
                    drag->accept();
                } else {
                    drag->ignore();
                }
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                // The offset is worked out again against the groups as they are now, not
                // remembered from the drag's start.
                const std::optional<qsizetype> from =
                    GroupRow::draggedOffset(drop->mimeData(), model_.groups());
                if (!from) {
                    drop->ignore();
                    return true;
                }
                drop->setDropAction(Qt::MoveAction);
                drop->accept();
                model_.moveGroups({*from}, dropOffset(drop->position().toPoint().y()));
                return true;
            }
            default:
                break;
        }
    } else if (watched == page_ && event->type() == QEvent::DynamicPropertyChange) {
        showTitles();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace pellora
