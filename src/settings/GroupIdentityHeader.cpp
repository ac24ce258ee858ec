/*
 * Builds the controls at the top of the group editor and keeps them in step with the editor's
 * draft. A user's action copies the draft, changes one field and sets it back, directly or through
 * model_; the editor's changed signal runs refresh, which puts the values into the input widgets
 * with their signals blocked. Colours and icons that depend on the palette alone are set in
 * applyPalette. The constructor has to build every row before it calls applyPalette and refresh,
 * since both use the widgets without null checks.
 */
#include "settings/GroupIdentityHeader.h"

#include "settings/AppListViewModel.h"
#include "settings/ModalBlocking.h"
#include "settings/PaneWidgets.h"
#include "shell/GroupIconButton.h"
#include "shell/PlainToolTip.h"
#include "shell/Popover.h"
#include "shell/SpecFont.h"
#include "shell/Symbols.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>

namespace pellora {

namespace {

constexpr qreal title2Points = 17;
constexpr int addSymbolPoints = 18;
constexpr int chevronPoints = 9;
constexpr int applySymbolPoints = 14;
const QSize swatchSize(38, 20);

// The colour of enabled text; disabled text keeps the style's.
void setTextColour(QWidget* widget, const QColor& colour) {
    // Starts from the widget's current palette, so roles not named here keep their colours. Both
    // text roles are set because labels draw with WindowText and buttons with ButtonText.
    QPalette palette = widget->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, colour);
        palette.setColor(group, QPalette::ButtonText, colour);
    }
    widget->setPalette(palette);
}

// The ratio goes to the renderer and onto the pixmap, so that Qt counts its pixels as device
// pixels and lays it out at pixels divided by ratio.
QPixmap symbol(const QString& name, int points, const QColor& colour, qreal ratio) {
    QPixmap pixmap = QPixmap::fromImage(Symbols::shared().image(name, points, colour, ratio));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// The tile colour as a rounded swatch, a thin frame around it so that light colours show.
QPixmap swatch(const QColor& colour, const QColor& frame, qreal ratio) {
    // At a ratio of 2 this is 76 by 40 pixels. With the ratio set before painting starts, the
    // drawing below still works in the logical 38 by 20.
    QPixmap pixmap(swatchSize * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined; without the fill the corners outside the rounded shape
    // could show garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(frame, 1));
    painter.setBrush(colour);
    // A pen of width 1 is centred on the outline. The half-pixel inset puts the outline from 0.5
    // to 37.5 across, so the stroke covers 0 to 38 and is not cut off at the edge.
    painter.drawRoundedRect(QRectF(QPointF(0.5, 0.5), QSizeF(swatchSize) - QSizeF(1, 1)), 4, 4);
    return pixmap;
}

// A row of controls in a widget of its own, without margins.
QHBoxLayout* newRow(QWidget* parent, QWidget*& widget, int spacing = -1) {
    // Handed back through the reference parameter, because callers need the widget as parent for
    // the row's controls; the layout belongs to it. A negative spacing leaves the style's own.
    widget = new QWidget(parent);
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0) {
        row->setSpacing(spacing);
    }
    return row;
}

// Items are added in list order, so a picker's index is also the index into the model's option
// list. The pick methods of the model depend on that.
template <class Option>
void fillPicker(QComboBox* picker, const QList<Option>& options) {
    for (const Option& option : options) {
        // No value ("Global") is an invalid item datum.
        picker->addItem(option.title, option.value ? QVariant(static_cast<qlonglong>(*option.value))
                                                   : QVariant());
    }
}

// Moves the picker without announcing it as a change. An index of -1 clears the selection.
void showIndex(QComboBox* picker, int index) {
    if (picker->currentIndex() != index) {
        const QSignalBlocker quiet(picker);
        picker->setCurrentIndex(index);
    }
}

}  // namespace

// The editor is held by reference and must outlive the header. Either callback may be empty; both
// are tested before they are called.
GroupIdentityHeader::GroupIdentityHeader(AppListViewModel& editor, std::function<void()> onAddApps,
                                         std::function<void()> onApply, QWidget* parent)
    : QWidget(parent),
      editor_(editor),
      model_(editor),
      onAddApps_(std::move(onAddApps)),
      onApply_(std::move(onApply)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 14, 20, 14);
    column->setSpacing(12);
    column->addWidget(buildIdentityRow());
    column->addWidget(buildTileColorRow(), 0, Qt::AlignLeft);
    column->addWidget(buildPopupSection(), 0, Qt::AlignLeft);
    column->addWidget(buildApplyRow());
    // Has to exist before the first refresh, which ends in refreshNotice; the labels are added
    // there, one for each line.
    notice_ = new QWidget(this);
    auto* lines = new QVBoxLayout(notice_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    column->addWidget(notice_);

    connect(&editor_, &AppListViewModel::changed, this, &GroupIdentityHeader::refresh);
    applyPalette();
    refresh();
}

QWidget* GroupIdentityHeader::buildIdentityRow() {
    QHBoxLayout* row = newRow(this, identityRow_, 10);

    const std::optional<AppGroup> preview = editor_.previewGroup();
    iconButton_ = new GroupIconButton(preview.value_or(AppGroup()),
                                      Binding<QString>{[this] { return editor_.draft().emoji; },
                                                       [this](const QString& emoji) {
                                                           // The draft is read when the emoji is chosen, not
                                                           // when the button is built, so edits made to other
                                                           // fields in the meantime are kept.
                                                           DraftAppearance draft = editor_.draft();
                                                           draft.emoji = emoji;
                                                           editor_.setDraft(draft);
                                                       }},
                                      identityRow_);
    iconButton_->setAccessibleName(QStringLiteral("Change group icon"));
    row->addWidget(iconButton_);

    auto* nameAndStyle = new QVBoxLayout;
    nameAndStyle->setSpacing(4);
    name_ = new QLineEdit(identityRow_);
    name_->setFrame(false);
    name_->setPlaceholderText(QStringLiteral("Group name"));
    name_->setFont(specFont(title2Points, QFont::Bold));
    name_->setAccessibleName(QStringLiteral("Group name"));
    // With the frame off and a transparent base, the name looks like a heading on the header's own
    // background.
    QPalette plain = name_->palette();
    plain.setColor(QPalette::Base, Qt::transparent);
    name_->setPalette(plain);
    // The text as typed, spaces included; only the user's typing writes.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        DraftAppearance draft = editor_.draft();
        draft.name = text;
        editor_.setDraft(draft);
    });
    nameAndStyle->addWidget(name_);

    auto* styles = new QWidget(identityRow_);
    auto* segments = new QHBoxLayout(styles);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    style_ = new QButtonGroup(styles);
    style_->setExclusive(true);
    // The enum value serves as the button's id: idClicked casts it back to a style, and refresh
    // finds the button to check by it.
    const auto segment = [&](const QString& title, GroupIconStyle value) {
        auto* button = new QToolButton(styles);
        button->setText(title);
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        style_->addButton(button, static_cast<int>(value));
        segments->addWidget(button);
        return button;
    };
    emojiStyle_ = segment(QStringLiteral("Emoji"), GroupIconStyle::emoji);
    gridStyle_ = segment(QStringLiteral("App Grid"), GroupIconStyle::grid);
    styles->setAccessibleName(QStringLiteral("Dock icon"));
    setPlainToolTip(
        styles, QStringLiteral("How this group appears in the Dock: a single emoji, or a grid of "
                               "its app icons"));
    // The tip is read back from the container, so the buttons carry it in the form setPlainToolTip
    // left it.
    for (QAbstractButton* button : style_->buttons()) {
        button->setToolTip(styles->toolTip());
    }
    // idClicked follows a click, not setChecked, so refresh cannot write the style back through
    // here.
    connect(style_, &QButtonGroup::idClicked, this, [this](int id) {
        DraftAppearance draft = editor_.draft();
        draft.iconStyle = static_cast<GroupIconStyle>(id);
        editor_.setDraft(draft);
    });
    nameAndStyle->addWidget(styles, 0, Qt::AlignLeft);
    row->addLayout(nameAndStyle, 1);

    row->addStretch(0);
    add_ = new QToolButton(identityRow_);
    add_->setAutoRaise(true);
    add_->setFixedSize(28, 28);
    add_->setIconSize(QSize(addSymbolPoints, addSymbolPoints));
    add_->setAccessibleName(QStringLiteral("Add apps to group"));
    setPlainToolTip(add_, QStringLiteral("Add apps to group"));
    connect(add_, &QToolButton::clicked, this, [this] {
        // Calling an empty std::function throws, hence the test.
        if (onAddApps_) {
            onAddApps_();
        }
    });
    row->addWidget(add_);
    return identityRow_;
}

QWidget* GroupIdentityHeader::buildTileColorRow() {
    QWidget* rowWidget = nullptr;
    QHBoxLayout* row = newRow(this, rowWidget, 8);
    const QString help = QStringLiteral("Background color of this group's Dock tile");

    auto* label = pane::plainLabel(QStringLiteral("Tile color"), pane::bodyPoints, rowWidget);
    row->addWidget(label);
    // Gets no icon here: the swatch depends on the draft's colour, so refresh paints it.
    tileColor_ = new QToolButton(rowWidget);
    tileColor_->setAutoRaise(true);
    tileColor_->setIconSize(swatchSize);
    tileColor_->setAccessibleName(QStringLiteral("Tile color"));
    setPlainToolTip(tileColor_, help);
    label->setToolTip(tileColor_->toolTip());
    connect(tileColor_, &QToolButton::clicked, this, &GroupIdentityHeader::openColorDialog);
    row->addWidget(tileColor_);

    reset_ = new QPushButton(QStringLiteral("Reset"), rowWidget);
    reset_->setFlat(true);
    reset_->setCursor(Qt::PointingHandCursor);
    reset_->setFont(specFont(pane::captionPoints));
    setPlainToolTip(reset_, QStringLiteral("Back to the standard light tile"));
    connect(reset_, &QPushButton::clicked, this, [this] { model_.resetTileColor(); });
    row->addWidget(reset_);
    return rowWidget;
}

// The dialog is made at the first click and then kept as a child of the header, so colorDialog()
// returns null until that click. Later calls reuse it and load the current tile colour again.
void GroupIdentityHeader::openColorDialog() {
    if (!colorDialog_) {
        // Qt's own dialog: a portal's or the desktop's gives only the final colour, and every
        // change is to show on the tile at once.
        colorDialog_ = new QColorDialog(this);
        colorDialog_->setOption(QColorDialog::DontUseNativeDialog, true);
        colorDialog_->setOption(QColorDialog::ShowAlphaChannel, false);
        colorDialog_->setWindowTitle(QStringLiteral("Tile color"));
        connect(colorDialog_, &QColorDialog::currentColorChanged, this,
                [this](const QColor& colour) { model_.pickTileColor(colour); });
    }
    {
        // setCurrentColor sends currentColorChanged when the colour differs. Unblocked, merely
        // opening the dialog on a group without a colour could store the standard grey as that
        // group's own.
        const QSignalBlocker quiet(colorDialog_);
        colorDialog_->setCurrentColor(model_.tileColor());
    }
    // Beside the editor, not over it: the tile follows each change while the dialog is open.
    colorDialog_->setWindowModality(Qt::NonModal);
    // show returns at once, unlike exec; raise brings forward a dialog that is already open behind
    // another window.
    colorDialog_->show();
    colorDialog_->raise();
}

QWidget* GroupIdentityHeader::buildPopupSection() {
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    disclosure_ = new QPushButton(section);
    disclosure_->setFlat(true);
    // Not checkable, because the model holds the open state; a checked state on the button would
    // be a second copy to keep equal.
    disclosure_->setCheckable(false);
    disclosure_->setAccessibleName(QStringLiteral("Popup"));
    setPlainToolTip(disclosure_, QStringLiteral("Popup settings for this group"));
    auto* label = new QHBoxLayout(disclosure_);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(4);
    auto* title = pane::plainLabel(QStringLiteral("Popup"), pane::captionPoints, disclosure_);
    disclosureChevron_ = new QLabel(disclosure_);
    for (QLabel* part : {title, disclosureChevron_}) {
        // The labels lie on top of the button and would otherwise be what the mouse hits; this
        // lets hover and clicks go to the button beneath.
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->addWidget(part);
    }
    // A push button sizes itself by its own text; this one's label is its children.
    disclosure_->setFixedSize(label->sizeHint() + QSize(6, 4));
    // Whether the section is open is not a draft field, so the handler calls refresh itself
    // instead of relying on the editor's changed signal.
    connect(disclosure_, &QPushButton::clicked, this, [this] {
        model_.setPopupExpanded(!model_.popupExpanded());
        refresh();
    });
    column->addWidget(disclosure_, 0, Qt::AlignLeft);

    // Must be created before the addOptionRow calls, which use it as parent for their labels and
    // pickers.
    options_ = new QWidget(section);
    auto* options = new QVBoxLayout(options_);
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(6);
    columns_ = addOptionRow(options, QStringLiteral("Columns"),
                            QStringLiteral("Popup width for this group; Auto keeps the standard "
                                           "panel size"));
    fillPicker(columns_, GroupIdentityHeaderModel::columnOptions());
    rows_ = addOptionRow(options, QStringLiteral("Rows"),
                         QStringLiteral("Rows before this group's popup scrolls (needs a fixed "
                                        "column count)"));
    fillPicker(rows_, GroupIdentityHeaderModel::rowOptions());
    position_ = addOptionRow(options, QStringLiteral("Position"),
                             QStringLiteral("Where this group's popup opens when its Dock icon is "
                                            "clicked"));
    // Added in the order of positionOptions, since pickPosition looks the index up in the same
    // list.
    for (const PositionOption& option : GroupIdentityHeaderModel::positionOptions()) {
        position_->addItem(option.title,
                           option.value ? QVariant(static_cast<int>(*option.value)) : QVariant());
    }
    // activated comes only from the user's choice, not from setCurrentIndex, so showing a value in
    // refresh never counts as picking it.
    connect(columns_, &QComboBox::activated, this,
            [this](int index) { model_.pickColumns(index); });
    connect(rows_, &QComboBox::activated, this, [this](int index) { model_.pickRows(index); });
    connect(position_, &QComboBox::activated, this,
            [this](int index) { model_.pickPosition(index); });

    showsTitles_ = new QCheckBox(QStringLiteral("Show app names"), options_);
    setPlainToolTip(showsTitles_,
                    QStringLiteral("Names under the app icons in this group's popup"));
    // clicked, not toggled: toggled would also fire when the program changes the box.
    connect(showsTitles_, &QCheckBox::clicked, this,
            [this](bool checked) { model_.setShowsTitles(checked); });
    options->addWidget(showsTitles_);
    footnote_ =
        pane::plainLabel(QStringLiteral("\u201CGlobal\u201D follows Settings \u2192 Popup."),
                         pane::captionPoints, options_);
    options->addWidget(footnote_);
    column->addWidget(options_);
    return section;
}

// The fixed widths line the labels and pickers up across rows that are separate layouts. The
// picker is returned empty for the caller to fill.
QComboBox* GroupIdentityHeader::addOptionRow(QVBoxLayout* column, const QString& title,
                                             const QString& help) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* label = pane::plainLabel(title, pane::bodyPoints, options_);
    label->setFixedWidth(60);
    row->addWidget(label);
    auto* picker = new QComboBox(options_);
    picker->setFixedWidth(80);
    picker->setAccessibleName(title);
    setPlainToolTip(picker, help);
    row->addWidget(picker);
    row->addStretch(1);
    column->addLayout(row);
    return picker;
}

// Leaves the button without text, tip or icon: refresh sets the first two, as they depend on the
// group, and applyPalette the icon.
QWidget* GroupIdentityHeader::buildApplyRow() {
    QWidget* rowWidget = nullptr;
    QHBoxLayout* row = newRow(this, rowWidget);
    row->addStretch(1);
    apply_ = new QPushButton(rowWidget);
    apply_->setDefault(true);
    apply_->setIconSize(QSize(applySymbolPoints, applySymbolPoints));
    connect(apply_, &QPushButton::clicked, this, &GroupIdentityHeader::triggerApply);
    row->addWidget(apply_);
    return rowWidget;
}

// Return is the main key and Enter the one on the keypad; Qt treats them as different keys. Call
// this once for a scope: a second set with the same keys would be ambiguous to Qt, and activated
// would no longer be sent.
void GroupIdentityHeader::addApplyShortcuts(QWidget* scope) {
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, scope);
        // Limits the keys to focus inside `scope`; the default context would take them anywhere in
        // the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // A disabled shortcut lets the key through to the focused widget. This sets the starting
        // state, and refresh keeps it current.
        shortcut->setEnabled(editor_.hasChanges());
        // The scope owns the shortcut, but the header is the connection's context, so nothing is
        // called after the header is gone.
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (!blockedByModal(window())) {
                triggerApply();
            }
        });
        shortcuts_.append(shortcut);
    }
}

// Shared by the button and the shortcuts. It asks for changes again itself, so a call that arrives
// with nothing to apply does nothing.
void GroupIdentityHeader::triggerApply() {
    if (editor_.hasChanges() && onApply_) {
        onApply_();
    }
}

// Runs after each change of the editor, also in the middle of typing, so it must not disturb the
// control in use. Nothing in it writes to the editor.
void GroupIdentityHeader::refresh() {
    const DraftAppearance& draft = editor_.draft();
    const std::optional<AppGroup> preview = editor_.previewGroup();
    iconButton_->setVisible(preview.has_value());
    if (preview) {
        iconButton_->setGroup(*preview);
    }
    // Setting the same text again would move the cursor while the user types.
    if (name_->text() != draft.name) {
        const QSignalBlocker quiet(name_);
        name_->setText(draft.name);
    }
    // Blocking the group silences its toggle signals only. Exclusivity does not work through
    // signals, so the other button is still unchecked. A style without a button leaves the
    // selection as it was.
    if (QAbstractButton* shown = style_->button(static_cast<int>(draft.iconStyle))) {
        const QSignalBlocker quiet(style_);
        shown->setChecked(true);
    }
    tileColor_->setIcon(swatch(model_.tileColor(), pane::tertiary(palette()), devicePixelRatioF()));
    reset_->setEnabled(model_.resetEnabled());

    options_->setVisible(model_.popupExpanded());
    QTransform turn;
    // The symbol points right when closed; a positive angle turns clockwise in Qt's coordinates,
    // so 90 degrees makes it point down when open.
    turn.rotate(model_.popupExpanded() ? 90 : 0);
    const qreal ratio = devicePixelRatioF();
    QPixmap chevron = QPixmap::fromImage(Symbols::shared()
                                             .image(QStringLiteral("chevron.right"), chevronPoints,
                                                    pane::secondary(palette()), ratio)
                                             .transformed(turn, Qt::SmoothTransformation));
    chevron.setDevicePixelRatio(ratio);
    disclosureChevron_->setPixmap(chevron);
    showIndex(columns_, model_.columnsIndex());
    showIndex(rows_, model_.rowsIndex());
    showIndex(position_, model_.positionIndex());
    {
        const QSignalBlocker quiet(showsTitles_);
        showsTitles_->setChecked(model_.showsTitles());
    }

    // Read once for the button and the shortcuts, so that they are always enabled and disabled
    // together.
    const bool changes = editor_.hasChanges();
    // Button titles take "&" as a mnemonic mark.
    apply_->setText(QString(model_.applyTitle()).replace(QLatin1Char('&'), QStringLiteral("&&")));
    setPlainToolTip(apply_, model_.applyHelp());
    apply_->setEnabled(changes);
    for (const QPointer<QShortcut>& shortcut : shortcuts_) {
        // Null once the scope that owned the shortcut has been destroyed; such entries stay in the
        // list and are skipped.
        if (shortcut) {
            shortcut->setEnabled(changes);
        }
    }
    refreshNotice();
}

void GroupIdentityHeader::refreshNotice() {
    const QStringList lines = model_.noticeLines();
    // Comes before the early return: at the first refresh without a notice both lists are empty,
    // and returning first would leave the empty widget taking up space.
    notice_->setVisible(!lines.isEmpty());
    if (lines == noticeShown_) {
        return;
    }
    noticeShown_ = lines;
    // A deleted label removes itself from its parent and layout. The list is cleared right after,
    // as its pointers are dead; any taken earlier from noticeLabels() are too.
    qDeleteAll(noticeLabels_);
    noticeLabels_.clear();
    for (const QString& line : lines) {
        QLabel* label = pane::secondaryLabel(line, pane::captionPoints, notice_);
        label->setWordWrap(true);
        notice_->layout()->addWidget(label);
        noticeLabels_.append(label);
    }
}

void GroupIdentityHeader::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Both calls are needed, because refresh also draws from the palette: the swatch's frame and
    // the chevron.
    if (event->type() == QEvent::PaletteChange) {
        applyPalette();
        refresh();
    }
}

// Colours are taken from the header's palette, not from the children's, whose text roles were
// already replaced here. Only children get a new palette, so this does not send the header another
// PaletteChange and cannot loop.
void GroupIdentityHeader::applyPalette() {
    const qreal ratio = devicePixelRatioF();
    add_->setIcon(symbol(QStringLiteral("plus.square.on.square"), addSymbolPoints,
                         pane::secondary(palette()), ratio));
    apply_->setIcon(symbol(QStringLiteral("checkmark.circle"), applySymbolPoints,
                           palette().color(QPalette::ButtonText), ratio));
    setTextColour(disclosure_, pane::secondary(palette()));
    for (QLabel* label : disclosure_->findChildren<QLabel*>()) {
        setTextColour(label, pane::secondary(palette()));
    }
    setTextColour(footnote_, pane::tertiary(palette()));
    setTextColour(reset_, pane::accent(palette()));
}

}  // namespace pellora
