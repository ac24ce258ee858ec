/*
 * Shows one group as a sidebar row and lets it be pinned, deleted or dragged. The row works from
 * its own copy of the group: menu actions pass that copy's identifier to the model, and a drag
 * carries it next to the row's offset, so a drop can be checked against the current list. Menu and
 * drag both run nested event loops in which the row may be retired, so both go through runLoop(),
 * which shares a counter with retire() to put off deletion.
 */
#include "settings/GroupRow.h"

#include "settings/PaneWidgets.h"
#include "settings/SettingsModel.h"
#include "shell/SpecFont.h"
#include "shell/Symbols.h"
#include "store/UuidText.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QStyleOptionMenuItem>

namespace pellora {

namespace {

constexpr int menuSymbolPixels = 16;

const QColor destructiveRed(0xFF, 0x3B, 0x30);

QIcon symbolIcon(const QString& symbol, const QColor& colour) {
    return QIcon(QPixmap::fromImage(Symbols::shared().image(symbol, menuSymbolPixels, colour)));
}

// Qt menus have no destructive role: the one destructive entry is drawn in red.
class RowMenu : public QMenu {
public:
    using QMenu::QMenu;
    // Matched by address while drawing; makeMenu() sets it once the entry exists.
    QAction* destructive = nullptr;

protected:
    // The base call fills the palette, so the red has to come after it. Both roles are set, so the
    // text is red whichever of the two the style draws with.
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
        QMenu::initStyleOption(option, action);
        if (action == destructive) {
            option->palette.setColor(QPalette::Text, destructiveRed);
            option->palette.setColor(QPalette::WindowText, destructiveRed);
        }
    }
};

}  // namespace

GroupRow::GroupRow(const AppGroup& group, qsizetype offset, SettingsModel& model, QWidget* parent)
    : SettingsSidebarRow(parent), group_(group), offset_(offset), model_(model) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(contentsMargins());
    line->setSpacing(8);
    QLabel* emoji = pane::plainLabel(group_.emoji, pane::title3Points, this);
    emoji->setFont(emojiFont(pane::title3Points));
    line->addWidget(emoji);
    // A long name is cut to the room the sidebar leaves; it never widens the sidebar or pushes
    // the count out of sight.
    name_ = pane::plainLabel(group_.name, pane::bodyPoints, this);
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The label's width is known only once the layout has run, so the text is cut on each resize,
    // not here.
    name_->installEventFilter(this);
    line->addWidget(name_, 1);
    count_ = pane::plainLabel(QString::number(group_.apps.size()), pane::captionPoints, this);
    line->addWidget(count_);
    showCountColour();
}

// Starts from the row's own palette each time, so a theme change is picked up. Only the label's
// palette is set, which does not send the row another palette change.
void GroupRow::showCountColour() {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, pane::secondary(palette()));
    count_->setPalette(colours);
}

void GroupRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        showCountColour();
    }
    SettingsSidebarRow::changeEvent(event);
}

bool GroupRow::eventFilter(QObject* watched, QEvent* event) {
    // Cuts from the full name, not from the label's present text, so a widened row gets its
    // letters back.
    if (watched == name_ && event->type() == QEvent::Resize) {
        name_->setText(
            name_->fontMetrics().elidedText(group_.name, Qt::ElideRight, name_->width()));
    }
    return SettingsSidebarRow::eventFilter(watched, event);
}

void GroupRow::togglePin() {
    model_.togglePin(group_.id);
}

void GroupRow::deleteGroup() {
    model_.deleteGroup(group_.id);
}

// The row is the menu's parent while the caller owns it, so the menu has to go before the row
// does; otherwise it would be deleted twice.
std::unique_ptr<QMenu> GroupRow::makeMenu() {
    auto menu = std::make_unique<RowMenu>(this);
    const QColor text = palette().color(QPalette::WindowText);
    QAction* pin = group_.isPinned ? menu->addAction(symbolIcon(QStringLiteral("pin.slash"), text),
                                                     QStringLiteral("Unpin"))
                                   : menu->addAction(symbolIcon(QStringLiteral("pin"), text),
                                                     QStringLiteral("Pin"));
    connect(pin, &QAction::triggered, this, &GroupRow::togglePin);
    menu->addSeparator();
    menu->destructive = menu->addAction(symbolIcon(QStringLiteral("trash"), destructiveRed),
                                        QStringLiteral("Delete"));
    connect(menu->destructive, &QAction::triggered, this, &GroupRow::deleteGroup);
    return menu;
}

template <class Run>
void GroupRow::runLoop(Run run) {
    // Counts loops still on the stack. If the row is retired while its menu is open, the count is
    // 1 and retire() only marks it; when the menu returns the count falls to 0 and the row is
    // deleted from here.
    ++loops_;
    run();
    if (--loops_ == 0 && retired_) {
        deleteLater();
    }
}

void GroupRow::retire() {
    hide();
    retired_ = true;
    if (loops_ == 0) {
        deleteLater();
    }
}

void GroupRow::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    // The store changes inside exec(), and the sidebar may rebuild before it returns: this row
    // and its menu stay until then.
    runLoop([this, event] {
        // Local to this function, so the menu is destroyed before the count drops.
        const std::unique_ptr<QMenu> menu = makeMenu();
        menu->exec(event->globalPos());
    });
}

QString GroupRow::mimeType() {
    return QStringLiteral("application/x-pellora-settings-group-offset");
}

std::unique_ptr<QMimeData> GroupRow::dragData() const {
    auto data = std::make_unique<QMimeData>();
    // The offset, one space, then the identifier; a row at offset 2 gives "2 " followed by its
    // group's identifier.
    data->setData(mimeType(), QByteArray::number(offset_) + ' ' + uuidString(group_.id).toLatin1());
    return data;
}

std::optional<qsizetype> GroupRow::draggedOffset(const QMimeData* data,
                                                 const QList<AppGroup>& groups) {
    if (!data || !data->hasFormat(mimeType())) {
        return std::nullopt;
    }
    const QList<QByteArray> parts = data->data(mimeType()).split(' ');
    bool ok = false;
    // Anything but two parts leaves `ok` false, so the test below stops before it reads parts[1].
    // The range is tested before groups[offset] is read. If the list changed during the drag and
    // another group now stands at the offset, the identifiers differ and nothing is returned.
    const qsizetype offset = parts.size() == 2 ? parts[0].toLongLong(&ok) : -1;
    if (!ok || offset < 0 || offset >= groups.size() ||
        uuidString(groups[offset].id).toLatin1() != parts[1]) {
        return std::nullopt;
    }
    return offset;
}

void GroupRow::mousePressEvent(QMouseEvent* event) {
    // A press of another button disarms a drag that was still waiting.
    dragArmed_ = event->button() == Qt::LeftButton;
    pressPoint_ = event->position().toPoint();
    SettingsSidebarRow::mousePressEvent(event);
}

void GroupRow::mouseMoveEvent(QMouseEvent* event) {
    // Distance is horizontal plus vertical: with a start distance of 10, a move of 6 and 5 pixels
    // starts the drag, one of 4 and 5 does not.
    if (!dragArmed_ || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - pressPoint_).manhattanLength() <
            QApplication::startDragDistance()) {
        return;
    }
    // Cleared before the loop starts, so one press starts one drag at most.
    dragArmed_ = false;
    auto* drag = new QDrag(this);
    // QDrag takes ownership of the data, hence release().
    drag->setMimeData(dragData().release());
    drag->setPixmap(grab());
    drag->setHotSpot(pressPoint_);
    // The drop moves the groups inside this loop; the row goes only after it.
    runLoop([drag] { drag->exec(Qt::MoveAction); });
}

}  // namespace pellora
