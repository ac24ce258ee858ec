/*
 * Builds one row per digit with its two key labels, a group picker and a conflict warning, and
 * keeps them in step with the store and the hotkey manager. A user's choice goes from the picker
 * through setSelected() into the store's table; the store's signals lead back to rebuildItems() or
 * showSelections(), which refill the pickers with their signals blocked. Warnings take a separate
 * path, from the hotkey manager's conflicted digits to showConflicts(). Rows are stored in digit
 * order, so a digit's row is found by subtracting the first digit.
 */
#include "settings/KeyboardShortcutsSettingsView.h"

#include "settings/PaneWidgets.h"
#include "shell/GlobalHotkeyManager.h"
#include "shell/KeyNames.h"
#include "shell/SpecFont.h"
#include "shell/Symbols.h"
#include "store/AppGroup.h"
#include "store/ConfigManager.h"

#include <QComboBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pellora {

namespace {

constexpr int firstDigit = 1;
constexpr int lastDigit = 9;
constexpr qreal legendPoints = 13;
constexpr qreal keyPoints = 16;
constexpr int warningPoints = 13;
using pane::monospacedFont;

// The key columns fit their widest label, which on Linux is spelled out ("Alt+Shift+9").
int keyColumnWidth() {
    // These must be the fonts the labels are given in the constructor, or the measured width would
    // not fit them.
    const QFontMetricsF keys(monospacedFont(keyPoints));
    const QFontMetricsF legend(monospacedFont(legendPoints, QFont::DemiBold));
    qreal widest = 0;
    for (int digit = firstDigit; digit <= lastDigit; ++digit) {
        widest = std::max(
            {widest, keys.horizontalAdvance(KeyboardShortcutsSettingsView::inAppKey(digit)),
             keys.horizontalAdvance(KeyboardShortcutsSettingsView::globalKey(digit))});
    }
    for (const char* text : {"In-App", "Global", "Group"}) {
        widest = std::max(widest, legend.horizontalAdvance(QString::fromLatin1(text)));
    }
    // Rounded up because a plain cast would cut the fraction and could clip the last letter, then
    // 2 pixels are added: 83.2 becomes 84, then 86.
    return static_cast<int>(std::ceil(widest)) + 2;
}

QLabel* keyLabel(const QString& text, const QFont& font, int width, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, pane::secondary(palette));
    label->setPalette(palette);
    return label;
}

// No group is stored as a null QUuid, for the "None" item and for an unbound digit alike, so
// findData() matches the two. The picker's handler turns the null identifier back into nothing.
QVariant tagFor(const std::optional<QUuid>& id) {
    return id ? QVariant::fromValue(*id) : QVariant::fromValue(QUuid());
}

}  // namespace

QList<KeyboardShortcutsSettingsView::Item> KeyboardShortcutsSettingsView::groupOptions(
    const QList<AppGroup>& groups) {
    // "None" comes first even without groups; rebuildItems() relies on that to place the divider.
    QList<Item> items{{QStringLiteral("None"), std::nullopt}};
    for (const AppGroup& group : groups) {
        items.append({group.emoji + QLatin1Char(' ') + group.name, group.id});
    }
    return items;
}

QString KeyboardShortcutsSettingsView::inAppKey(int digit) {
    return KeyNames::adapt(QStringLiteral("\u2318") + QString::number(digit));
}

QString KeyboardShortcutsSettingsView::globalKey(int digit) {
    return KeyNames::adapt(QStringLiteral("\u2325\u21E7") + QString::number(digit));
}

QString KeyboardShortcutsSettingsView::conflictTooltip(int digit) {
    return KeyNames::adapt(
        QStringLiteral("\u2325\u21E7") + QString::number(digit) +
        QStringLiteral(" is already used by another app, so the global shortcut won't activate "
                       "this group. Quit the conflicting app or change its shortcut to fix it."));
}

std::optional<QUuid> KeyboardShortcutsSettingsView::selectedGroupFor(int digit) {
    const ConfigManager::Shortcuts& table = ConfigManager::shared().groupShortcuts();
    // A lookup that adds no entry for an unbound digit. The identifier is returned without
    // checking that its group still exists.
    const auto found = table.constFind(digit);
    return found == table.constEnd() ? std::nullopt : std::optional(*found);
}

void KeyboardShortcutsSettingsView::setSelected(int digit, const std::optional<QUuid>& id) {
    ConfigManager& store = ConfigManager::shared();
    // Changes a copy, so the other digits' bindings are kept and the store receives the table in
    // one piece. Saving takes no table of its own, so it has to follow the publishing.
    ConfigManager::Shortcuts table = store.groupShortcuts();
    if (id) {
        table.insert(digit, *id);
    } else {
        table.remove(digit);
    }
    store.setGroupShortcuts(std::move(table));
    store.saveShortcuts();
}

KeyboardShortcutsSettingsView::KeyboardShortcutsSettingsView(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* column = pane::scrollingColumn(this);
    // The layout's parent is the widget that scrolls; the legend and rows are made its children so
    // that they scroll along.
    QWidget* content = column->parentWidget();
    // Measured once and used for the legend and all rows, which keeps the columns aligned.
    const int keyWidth = keyColumnWidth();

    auto* legend = new QWidget(content);
    auto* legendLine = new QHBoxLayout(legend);
    legendLine->setContentsMargins(0, 2, 0, 2);
    legendLine->setSpacing(12);
    for (const char* text : {"In-App", "Global", "Group"}) {
        legendLine->addWidget(keyLabel(QString::fromLatin1(text),
                                       monospacedFont(legendPoints, QFont::DemiBold), keyWidth,
                                       legend));
    }
    legendLine->addStretch(1);
    column->addWidget(legend);

    for (int digit = firstDigit; digit <= lastDigit; ++digit) {
        auto* rowWidget = new QWidget(content);
        auto* line = new QHBoxLayout(rowWidget);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(12);
        line->addWidget(keyLabel(inAppKey(digit), monospacedFont(keyPoints), keyWidth, rowWidget));
        line->addWidget(keyLabel(globalKey(digit), monospacedFont(keyPoints), keyWidth, rowWidget));
        Row row;
        row.picker = new QComboBox(rowWidget);
        // The picker takes the width that is left; measuring every group's name (emoji are
        // bitmaps to decode) for a size nobody uses would cost more than the whole pane.
        row.picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        row.picker->setMinimumContentsLength(12);
        row.picker->setAccessibleName(globalKey(digit));
        line->addWidget(row.picker, 1);
        row.warning = new QLabel(rowWidget);
        row.warning->setToolTip(conflictTooltip(digit));
        row.warning->hide();
        line->addWidget(row.warning);
        // activated() is sent for the user's own choice, not for setCurrentIndex(), so refreshing
        // a picker never writes to the store. The handler finds its picker by digit: 3 reads
        // rows_[2].
        connect(row.picker, &QComboBox::activated, this, [this, digit](int index) {
            const QUuid id = rows_[size_t(digit - firstDigit)].picker->itemData(index).toUuid();
            setSelected(digit, id.isNull() ? std::nullopt : std::optional(id));
        });
        rows_.push_back(row);
        column->addWidget(rowWidget);
    }

    ConfigManager& store = ConfigManager::shared();
    // New groups change the items themselves, so the pickers are refilled; a changed binding only
    // moves the selection.
    connect(&store, &ConfigManager::groupsChanged, this,
            &KeyboardShortcutsSettingsView::rebuildItems);
    connect(&store, &ConfigManager::groupShortcutsChanged, this,
            &KeyboardShortcutsSettingsView::showSelections);
    GlobalHotkeyManager& hotkeys = GlobalHotkeyManager::shared();
    connect(&hotkeys, &GlobalHotkeyManager::conflictedDigitsChanged, this,
            &KeyboardShortcutsSettingsView::showConflicts);
    // Fills the pickers for the first time and selects their groups; it loops over rows_, so the
    // rows must exist by now.
    rebuildItems();
    showConflicts();
}

QComboBox* KeyboardShortcutsSettingsView::picker(int digit) const {
    // Digit 9 gives rows_[8]; 0 or 10 gives null instead of reading outside the vector.
    return digit >= firstDigit && digit <= lastDigit ? rows_[size_t(digit - firstDigit)].picker
                                                     : nullptr;
}

QLabel* KeyboardShortcutsSettingsView::warning(int digit) const {
    return digit >= firstDigit && digit <= lastDigit ? rows_[size_t(digit - firstDigit)].warning
                                                     : nullptr;
}

void KeyboardShortcutsSettingsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The warning symbol is a finished picture and does not follow the palette by itself, so it is
    // drawn again.
    if (event->type() == QEvent::PaletteChange) {
        showConflicts();
    }
}

void KeyboardShortcutsSettingsView::rebuildItems() {
    const QList<Item> items = groupOptions(ConfigManager::shared().groups());
    for (Row& row : rows_) {
        // Clearing and filling move the current index; without the blocker each step would send
        // index signals to listeners.
        const QSignalBlocker blocker(row.picker);
        row.picker->clear();
        for (qsizetype i = 0; i < items.size(); ++i) {
            // Item texts are never markup in a combo box; "&" has no meaning there either.
            row.picker->addItem(items[i].text, tagFor(items[i].id));
            // The divider takes an index of its own. With groups A and B the picker holds "None"
            // at 0, the divider at 1, A at 2 and B at 3, so an index in the picker is not an index
            // in `items`.
            if (i == 0) {
                row.picker->insertSeparator(1);
            }
        }
    }
    // Clearing dropped each picker's selection, so it is set again from the store.
    showSelections();
}

void KeyboardShortcutsSettingsView::showSelections() {
    for (int digit = firstDigit; digit <= lastDigit; ++digit) {
        QComboBox* box = picker(digit);
        const QSignalBlocker blocker(box);
        // A binding to no existing group shows no choice and is left as it is.
        box->setCurrentIndex(box->findData(tagFor(selectedGroupFor(digit))));
    }
}

void KeyboardShortcutsSettingsView::showConflicts() {
    const QSet<int>& taken = GlobalHotkeyManager::shared().conflictedDigits();
    // Drawn once for all nine labels, at the screen's pixel ratio so that it stays sharp.
    const QPixmap symbol = QPixmap::fromImage(
        Symbols::shared().image(QStringLiteral("exclamationmark.triangle.fill"), warningPoints,
                                pane::systemOrange, devicePixelRatioF()));
    for (int digit = firstDigit; digit <= lastDigit; ++digit) {
        QLabel* label = warning(digit);
        label->setPixmap(symbol);
        // Set for each digit either way, so a warning also disappears once its key is no longer
        // reported as taken.
        label->setVisible(taken.contains(digit));
    }
}

}  // namespace pellora
