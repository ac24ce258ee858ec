/*
 * Shows five popup preferences from the shared suite and writes back one key for each choice the
 * user makes. The control's signal stores the value; refresh(), called directly by the pickers and
 * by the suite's change signal, then reads all five again and sets the controls with their signals
 * blocked, so showing a value cannot cause another write. The static readers supply the fallbacks
 * where a switch or the position has no usable value. The constructor makes every control before
 * the first refresh(), which uses them without null checks.
 */
#include "settings/PopupSettingsView.h"

#include "platform/UserDefaults.h"
#include "settings/PaneWidgets.h"
#include "store/SharedDefaults.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace pellora {

namespace {

constexpr int pickerWidth = 110;

// Falls back in two cases: nothing is stored under the key, or what is stored does not convert to
// a boolean. A stored false is kept, so with a fallback of true a switch the user turned off stays
// off.
bool booleanOr(const platform::UserDefaults& suite, const QString& key, bool fallback) {
    const std::optional<platform::PropertyList> value = suite.object(key);
    return value ? value->toBoolean().value_or(fallback) : fallback;
}

// The text is what the user reads; the tag travels as item data and is what gets stored and looked
// up.
QComboBox* picker(const QString& name, const QList<PopupSettingsView::Item>& items,
                  QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setAccessibleName(name);
    for (const PopupSettingsView::Item& item : items) {
        box->addItem(item.text, item.tag);
    }
    return box;
}

// Shows the item carrying `value`, or no item when none does.
void showValue(QComboBox* box, const QVariant& value) {
    const QSignalBlocker blocker(box);
    // findData() gives -1 when no tag matches, and index -1 clears the picker. A stored column
    // count of 12 is offered nowhere in 0, 2 to 8, so the picker goes blank while the 12 stays in
    // the suite.
    box->setCurrentIndex(box->findData(value));
}

// A text on the left and a picker 110 wide on the right; the help text covers the whole row.
QWidget* pickerRow(const QString& text, QComboBox* box, const QString& help, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(pane::plainLabel(text, pane::bodyPoints, row));
    line->addStretch(1);
    // The picker arrives as a child of the pane's content; from here the row owns it.
    box->setParent(row);
    box->setFixedWidth(pickerWidth);
    line->addWidget(box);
    row->setToolTip(help);
    box->setToolTip(help);
    return row;
}

}  // namespace

// countOptions(2, 8) gives eight items tagged 0, 2, 3 and so on to 8. When `last` is below
// `first`, "Auto" is the only item. The tags are qint64, the type refresh() wraps its values in
// before searching for them.
QList<PopupSettingsView::Item> PopupSettingsView::countOptions(int first, int last) {
    QList<Item> items{{QStringLiteral("Auto"), QVariant::fromValue<qint64>(0)}};
    for (int count = first; count <= last; ++count) {
        items.append({QString::number(count), QVariant::fromValue<qint64>(count)});
    }
    return items;
}

// The tags are the stored strings, so the texts can be reworded freely, but a changed tag would
// leave earlier choices without a matching item.
QList<PopupSettingsView::Item> PopupSettingsView::anchorOptions() {
    return {{QStringLiteral("Centered Over the Dock"), QStringLiteral("dockCenter")},
            {QStringLiteral("Above the Clicked Icon"), QStringLiteral("dockIcon")}};
}

// The number is passed on without a range check, so callers must cope with counts the picker does
// not offer.
std::int64_t PopupSettingsView::columns(const platform::UserDefaults& suite) {
    return suite.integer(keys::popupColumns);
}

std::int64_t PopupSettingsView::maxRows(const platform::UserDefaults& suite) {
    return suite.integer(keys::popupMaxRows);
}

bool PopupSettingsView::showsTitles(const platform::UserDefaults& suite) {
    return booleanOr(suite, keys::popupShowsTitles, true);
}

bool PopupSettingsView::showsMostUsed(const platform::UserDefaults& suite) {
    return booleanOr(suite, keys::popupShowsMostUsed, true);
}

// Only a missing string becomes "dockCenter"; an unknown one is returned as it is and shows as no
// choice.
QString PopupSettingsView::anchor(const platform::UserDefaults& suite) {
    return suite.string(keys::popupAnchor).value_or(QStringLiteral("dockCenter"));
}

PopupSettingsView::PopupSettingsView(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* column = pane::scrollingColumn(this);
    // Rows are parented to the widget that holds the column, not to this pane, so that they
    // scroll.
    QWidget* content = column->parentWidget();

    column->addWidget(pane::sectionHeader(QStringLiteral("Size"), 0, content));
    // Between "Auto" and 2 there is no item for a single column.
    columns_ = picker(QStringLiteral("Columns"), countOptions(2, 8), content);
    column->addWidget(pickerRow(
        QStringLiteral("Columns"), columns_,
        QStringLiteral("Auto keeps the standard panel size; a fixed count shrinks the popup to "
                       "fit the group"),
        content));
    rows_ = picker(QStringLiteral("Rows before scrolling"), countOptions(1, 6), content);
    column->addWidget(pickerRow(QStringLiteral("Rows before scrolling"), rows_,
                                QStringLiteral("Caps the popup's height; extra rows scroll"),
                                content));
    column->addWidget(pane::footnotes(
        {QStringLiteral("With a fixed column count the popup shrinks to fit each group."),
         QStringLiteral("Auto keeps the standard panel size; rows need a fixed column count.")},
        0, content));

    column->addWidget(pane::sectionHeader(QStringLiteral("Labels"), 12, content));
    titles_ = new SubtitledCheckBox(QStringLiteral("Show app names"),
                                    QStringLiteral("Turn off to show just the icons"), content);
    column->addWidget(titles_);

    column->addWidget(pane::sectionHeader(QStringLiteral("Sidebar"), 12, content));
    mostUsed_ = new SubtitledCheckBox(QStringLiteral("Show Most Used group"),
                                      QStringLiteral("App launches are still tracked while hidden"),
                                      content);
    column->addWidget(mostUsed_);

    column->addWidget(pane::sectionHeader(QStringLiteral("Position"), 12, content));
    // Built by hand instead of with pickerRow(): here the picker follows its text at its natural
    // width, and the stretch comes after it.
    auto* anchorRow = new QWidget(content);
    auto* anchorLine = new QHBoxLayout(anchorRow);
    anchorLine->setContentsMargins(0, 0, 0, 0);
    anchorLine->addWidget(
        pane::plainLabel(QStringLiteral("Open the popup"), pane::bodyPoints, anchorRow));
    anchor_ = picker(QStringLiteral("Open the popup"), anchorOptions(), anchorRow);
    anchorLine->addWidget(anchor_);
    anchorLine->addStretch(1);
    column->addWidget(anchorRow);
    column->addWidget(pane::footnotes(
        {QStringLiteral("\u201CAbove the Clicked Icon\u201D applies when a Dock icon is clicked."),
         QStringLiteral("Shortcuts and Siri open the popup centered over the Dock.")},
        0, content));
    column->addWidget(pane::footnotes(
        {QStringLiteral("These are the defaults for every group. A group can"),
         QStringLiteral("override any of them in its settings screen under Groups.")},
        8, content));

    // Only the user's own choices are written: `activated` and `clicked` never fire when the
    // pane shows a stored value.
    connect(columns_, &QComboBox::activated, this, [this](int index) {
        // The tag is stored, not the row index: in the columns picker row 1 carries 2. The
        // refresh() that follows enables or disables the rows picker to match the new count.
        sharedDefaults().set(keys::popupColumns, columns_->itemData(index).toLongLong());
        refresh();
    });
    connect(rows_, &QComboBox::activated, this, [this](int index) {
        sharedDefaults().set(keys::popupMaxRows, rows_->itemData(index).toLongLong());
        refresh();
    });
    connect(anchor_, &QComboBox::activated, this, [this](int index) {
        sharedDefaults().set(keys::popupAnchor, anchor_->itemData(index).toString());
        refresh();
    });
    // No refresh() is called here, since the box already shows its new state and no other control
    // depends on it.
    connect(titles_, &SubtitledCheckBox::clicked, this,
            [](bool checked) { sharedDefaults().set(keys::popupShowsTitles, checked); });
    connect(mostUsed_, &SubtitledCheckBox::clicked, this,
            [](bool checked) { sharedDefaults().set(keys::popupShowsMostUsed, checked); });

    // Brings in changes made elsewhere in the program. Qt drops the connection when this pane is
    // destroyed.
    connect(&platform::UserDefaultsCenter::shared(), &platform::UserDefaultsCenter::didChange, this,
            &PopupSettingsView::refresh);
    // The signal tells only of later changes, so the first values have to be loaded here.
    refresh();
}

void PopupSettingsView::refresh() {
    const platform::UserDefaults& suite = sharedDefaults();
    // Read once, so the columns picker and the enabling of the rows picker rest on the same
    // number.
    const std::int64_t storedColumns = columns(suite);
    showValue(columns_, QVariant::fromValue<qint64>(storedColumns));
    showValue(rows_, QVariant::fromValue<qint64>(maxRows(suite)));
    // A column count of 0 disables the rows picker, yet its stored value stays visible and is kept
    // for when a fixed count returns. A count the columns picker cannot show, such as 12, still
    // enables it.
    rows_->setEnabled(rowsEnabled(storedColumns));
    showValue(anchor_, anchor(suite));
    titles_->showValue(showsTitles(suite));
    mostUsed_->showValue(showsMostUsed(suite));
}

}  // namespace pellora
