/*
 * Shows two stored appearance settings and writes the user's choice back to the shared defaults.
 * The widgets hold no setting of their own: refresh reads the suite and redraws the toggle, the
 * icons and the checkmarks from it. It runs at the end of construction, after a choice of theme,
 * when the defaults report a change and when the palette changes. Rows and options are paired by
 * index, so both must keep the same order.
 */
#include "settings/ThemeSettingsView.h"

#include "platform/UserDefaults.h"
#include "settings/PaneWidgets.h"
#include "shell/AdaptedTexts.h"
#include "shell/Symbols.h"
#include "store/SharedDefaults.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace pellora {

namespace {

constexpr int iconPoints = 16;
constexpr int iconFrameWidth = 24;
constexpr int checkmarkPoints = 13;

// The labels lie on top of a button and would otherwise receive the pointer events meant for it.
// Returning the label lets the call wrap its creation.
QLabel* transparentLabel(QLabel* label) {
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}  // namespace

const QList<ThemeSettingsView::Option>& ThemeSettingsView::options() {
    // Each id is the text that is stored and compared, while the label is only shown; renaming an
    // id would orphan choices already saved.
    static const QList<Option> table{
        {QStringLiteral("system"), QStringLiteral("System"),
         QStringLiteral("circle.lefthalf.filled"), adaptedTexts::themeSystemHint.toString()},
        {QStringLiteral("light"), QStringLiteral("Light"), QStringLiteral("sun.max"),
         QStringLiteral("Always use the light theme")},
        {QStringLiteral("dark"), QStringLiteral("Dark"), QStringLiteral("moon"),
         QStringLiteral("Always use the dark theme")},
    };
    return table;
}

QString ThemeSettingsView::currentTheme(const platform::UserDefaults& suite) {
    return suite.string(keys::panelTheme).value_or(QStringLiteral("system"));
}

bool ThemeSettingsView::glassy(const platform::UserDefaults& suite) {
    const std::optional<platform::PropertyList> value = suite.object(keys::glassyStyle);
    // Two fallbacks meet here: the outer one for an absent key, the inner one for a value that
    // does not convert to a Boolean. Only a value that converts to false gives false.
    return value ? value->toBoolean().value_or(true) : true;
}

ThemeSettingsView::ThemeSettingsView(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* column = pane::scrollingColumn(this);
    QWidget* content = column->parentWidget();

    column->addWidget(pane::sectionHeader(QStringLiteral("Style"), 0, content));
    glassyToggle_ = new SubtitledCheckBox(
        QStringLiteral("Glassy style"),
        QStringLiteral("Panel uses a frosted-glass blur instead of a solid background"), content);
    column->addWidget(glassyToggle_);
    connect(glassyToggle_, &SubtitledCheckBox::clicked, this,
            [](bool checked) { sharedDefaults().set(keys::glassyStyle, checked); });

    column->addWidget(pane::sectionHeader(QStringLiteral("Panel Appearance"), 12, content));
    for (const Option& option : options()) {
        auto* button = new QPushButton(content);
        button->setFlat(true);
        // The row can be reached with the Tab key, but a click does not move the focus to it.
        button->setFocusPolicy(Qt::TabFocus);
        // The button has no text of its own, only labels inside it, so assistive tools need the
        // name set here.
        button->setAccessibleName(option.label);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; }"));
        auto* line = new QHBoxLayout(button);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(12);

        Row row;
        row.button = button;
        row.icon = transparentLabel(new QLabel(button));
        row.icon->setFixedWidth(iconFrameWidth);
        row.icon->setAlignment(Qt::AlignCenter);
        line->addWidget(row.icon);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(
            transparentLabel(pane::plainLabel(option.label, pane::bodyPoints, button)));
        texts->addWidget(transparentLabel(
            pane::secondaryLabel(option.description, pane::captionPoints, button)));
        line->addLayout(texts);
        line->addStretch(1);

        row.checkmark = transparentLabel(new QLabel(button));
        line->addWidget(row.checkmark);
        // A push button computes its size hint from its own text and icon and not from a layout
        // placed inside it, so the height the labels need is set by hand.
        button->setMinimumHeight(line->sizeHint().height());

        // Captured by value, so each button's handler keeps the id of its own row after the loop
        // has moved on.
        const QString id = option.id;
        connect(button, &QPushButton::clicked, this, [this, id] { choose(id); });
        rows_.push_back(row);
        column->addWidget(button);
    }

    connect(&platform::UserDefaultsCenter::shared(), &platform::UserDefaultsCenter::didChange, this,
            &ThemeSettingsView::refresh);
    // The icons and checkmarks have no pictures until this call, which needs the rows to be in
    // place.
    refresh();
}

void ThemeSettingsView::choose(const QString& id) {
    sharedDefaults().set(keys::panelTheme, id);
    // The notice of the write comes a turn later; the rows follow the click at once.
    refresh();
}

QAbstractButton* ThemeSettingsView::optionButton(int index) const {
    // An index of -1, or of 3 with three rows, gives a null pointer. showsCheckmark and iconImage
    // rely on this check before they index the rows themselves.
    return index >= 0 && index < static_cast<int>(rows_.size()) ? rows_[size_t(index)].button
                                                                : nullptr;
}

bool ThemeSettingsView::showsCheckmark(int index) const {
    // The pixmap itself is the record of the selection: refresh leaves it null in rows that are
    // not selected.
    return optionButton(index) && !rows_[size_t(index)].checkmark->pixmap().isNull();
}

QImage ThemeSettingsView::iconImage(int index) const {
    return optionButton(index) ? rows_[size_t(index)].icon->pixmap().toImage() : QImage();
}

void ThemeSettingsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // Icons and checkmarks are pictures already coloured from the old palette, so they have to
        // be drawn anew.
        refresh();
    }
}

void ThemeSettingsView::refresh() {
    const platform::UserDefaults& suite = sharedDefaults();
    glassyToggle_->showValue(glassy(suite));
    const QString stored = currentTheme(suite);
    const qreal ratio = devicePixelRatioF();
    const QColor accent = pane::accent(palette());
    const QColor secondary = pane::secondary(palette());
    // With "dark" stored, row 2 gets the accent colour and a checkmark, while rows 0 and 1 get the
    // secondary colour and none. A stored text that matches no id leaves the rows without a
    // checkmark.
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Option& option = options().at(qsizetype(i));
        const bool selected = isSelected(stored, option.id);
        rows_[i].icon->setPixmap(QPixmap::fromImage(Symbols::shared().image(
            option.icon, iconPoints, selected ? accent : secondary, ratio)));
        rows_[i].checkmark->setPixmap(
            selected ? QPixmap::fromImage(Symbols::shared().image(QStringLiteral("checkmark"),
                                                                  checkmarkPoints, accent, ratio))
                     : QPixmap());
    }
}

}  // namespace pellora
