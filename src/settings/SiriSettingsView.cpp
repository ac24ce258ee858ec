/*
 * Builds a scrolling pane that lists spoken phrases for group actions, with the current first
 * group's name put into them. The constructor lays out a header, one card per entry of the command
 * table and a footer with a button that opens a URL. Creating a card also appends its phrase rows
 * to one flat list, so the list follows the table: commands first, then verbs within each. When
 * the store reports a change of groups, the pane keeps its widgets and rewrites their texts,
 * walking the table in that same order.
 */
#include "settings/SiriSettingsView.h"

#include "platform/Workspace.h"
#include "settings/PaneWidgets.h"
#include "settings/SiriPhraseRow.h"
#include "shell/AdaptedTexts.h"
#include "shell/SpecFont.h"
#include "shell/Symbols.h"
#include "store/AppGroup.h"
#include "store/ConfigManager.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace pellora {

namespace {

constexpr int columnWidth = 560;
constexpr int headerSymbolPoints = 32;
constexpr qreal headlinePoints = 13;
constexpr qreal badgePoints = 9;
constexpr qreal cardTitlePoints = 13;
constexpr int tileSize = 26;
constexpr int tileSymbolPoints = 13;

// A symbol drawn in the palette's accent, so that it follows the theme.
class AccentSymbol : public QWidget {
public:
    AccentSymbol(QString symbol, int points, QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), points_(points) {
        setFixedSize(points, points);
    }

protected:
    // The image is fetched on each paint, so the colour comes from the palette of that moment and
    // nothing has to be renewed on a theme change. The device pixel ratio is passed along so that
    // the symbol stays sharp on dense screens.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(rect(), Symbols::shared().image(symbol_, points_, pane::accent(palette()),
                                                          devicePixelRatioF()));
    }

private:
    QString symbol_;
    int points_;
};

// Orange text on a capsule of the same orange, faint.
class Badge : public QLabel {
public:
    Badge(const QString& text, QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setText(text);
        setFont(specFont(badgePoints, QFont::Bold));
        setContentsMargins(6, 2, 6, 2);
        // With both directions fixed, the layout cannot stretch the badge beyond its size hint, so
        // the capsule stays tight around the text and its margins.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Only the text colour is replaced in a copy of the palette; setting it on the label makes
        // the orange stay when the inherited palette changes.
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, pane::systemOrange);
        setPalette(colours);
    }

protected:
    // The inner block ends the first painter before QLabel opens its own on the same widget, since
    // Qt allows one active painter per device. The capsule has to come first, or it would tint the
    // text.
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QColor fill = pane::systemOrange;
            fill.setAlphaF(0.2);
            // Half the height as radius makes the ends full half circles: a badge 16 high gets a
            // radius of 8.
            const qreal radius = height() / 2.0;
            QPainterPath capsule;
            capsule.addRoundedRect(QRectF(rect()), radius, radius);
            painter.fillPath(capsule, fill);
        }
        QLabel::paintEvent(event);
    }
};

// The symbol in white on a rounded square of the tint, lighter at the top.
class IconTile : public QWidget {
public:
    IconTile(QString symbol, QColor tint, QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), tint_(std::move(tint)) {
        setFixedSize(tileSize, tileSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, 0, height());
        // A factor of 118 makes the top 18 percent brighter than the tint, which is reached at the
        // bottom edge.
        gradient.setColorAt(0, tint_.lighter(118));
        gradient.setColorAt(1, tint_);
        QPainterPath square;
        square.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(square, gradient);
        // Integer division rounds down: (26 - 13) / 2 is 6, so the symbol has 6 points to its left
        // and above it, and 7 on the other two sides.
        const int offset = (tileSize - tileSymbolPoints) / 2;
        painter.drawImage(
            QRect(offset, offset, tileSymbolPoints, tileSymbolPoints),
            Symbols::shared().image(symbol_, tileSymbolPoints, Qt::white, devicePixelRatioF()));
    }

private:
    QString symbol_;
    QColor tint_;
};

// A card: the text colour at 0.04 filled, at 0.06 drawn one point inside the edge.
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Both colours start from the text colour, so the card darkens a light theme and lightens
        // a dark one without a colour of its own for either.
        QColor fill = palette().color(QPalette::WindowText);
        QColor stroke = fill;
        fill.setAlphaF(0.04);
        stroke.setAlphaF(0.06);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, fill);
        painter.setPen(QPen(stroke, 1));
        // A pen one wide is centred on its path, so the path moves in by half a point to keep the
        // whole stroke inside the widget. The radius shrinks by the same half, from 10 to 9.5, to
        // stay concentric with the fill.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
    }
};

// Makes one card and appends its rows to the caller's list in verb order. The widgets belong to
// the card through their parent; the list only points at them. Since showGroupName finds rows by
// position, cards must be made in table order and each verb must add exactly one row.
QWidget* commandCard(const SiriSettingsView::Command& command, const QString& groupName,
                     QList<SiriPhraseRow*>& rows, QWidget* parent) {
    auto* card = new Card(parent);
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(10);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    heading->addWidget(new IconTile(command.icon, command.tint, card), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    QLabel* title = pane::plainLabel(command.title, cardTitlePoints, card);
    title->setFont(specFont(cardTitlePoints, QFont::DemiBold));
    texts->addWidget(title);
    texts->addWidget(pane::secondaryLabel(command.detail, pane::captionPoints, card));
    heading->addLayout(texts, 1);
    stack->addLayout(heading);

    auto* phrases = new QVBoxLayout;
    phrases->setSpacing(4);
    for (const QString& verb : command.verbs) {
        auto* row = new SiriPhraseRow(SiriSettingsView::phrase(verb, groupName), card);
        phrases->addWidget(row);
        rows.append(row);
    }
    stack->addLayout(phrases);
    return card;
}

}  // namespace

const QList<SiriSettingsView::Command>& SiriSettingsView::commands() {
    // Built on the first call and then shared, so the returned reference stays valid. The order
    // here fixes both the order of the cards and the position of each row: with three verbs per
    // command, "Stop" is row 3 and "Show" is row 6.
    static const QList<Command> table{
        {QStringLiteral("Launch a group's apps"),
         QStringLiteral("arrow.up.forward.app"),
         pane::systemBlue,
         QStringLiteral("Opens every app in the group."),
         {QStringLiteral("Launch"), QStringLiteral("Start"), QStringLiteral("Fire up")}},
        {QStringLiteral("Quit a group's apps"),
         QStringLiteral("xmark.circle"),
         pane::systemRed,
         QStringLiteral("Quits every running app in the group."),
         {QStringLiteral("Stop"), QStringLiteral("End"), QStringLiteral("Wind down")}},
        {QStringLiteral("Show a group"),
         QStringLiteral("dock.rectangle"),
         pane::systemIndigo,
         QStringLiteral("Brings up the panel with the group selected."),
         {QStringLiteral("Show"), QStringLiteral("Bring up"), QStringLiteral("Go to")}},
    };
    return table;
}

QString SiriSettingsView::exampleGroupName(const QList<AppGroup>& groups) {
    // The empty case is tested first because first() requires a list with at least one element. A
    // group whose name is empty is not replaced by the fallback.
    return groups.isEmpty() ? QStringLiteral("Work") : groups.first().name;
}

QString SiriSettingsView::phrase(const QString& verb, const QString& groupName) {
    // The verb "Launch" and the name "Work" give "Launch Work group in Pellora".
    return verb + QLatin1Char(' ') + groupName + QStringLiteral(" group in Pellora");
}

QString SiriSettingsView::headerText(const QString& groupName) {
    return adaptedTexts::actionsExplanationLead.toString() + groupName +
           adaptedTexts::actionsExplanationTail.toString();
}

SiriSettingsView::SiriSettingsView(QWidget* parent) : QWidget(parent) {
    pane::ColumnStyle style;
    style.padding = QMargins(20, 20, 20, 20);
    style.spacing = 14;
    style.maximumWidth = columnWidth;
    style.showsScrollBar = true;
    QVBoxLayout* column = pane::scrollingColumn(this, style);
    // The widget that holds the column's layout is the parent for the content below, so that it
    // scrolls with the column.
    QWidget* columnWidget = column->parentWidget();

    const QString name = exampleGroupName(ConfigManager::shared().groups());

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(
        new AccentSymbol(QStringLiteral("waveform.circle.fill"), headerSymbolPoints, columnWidget),
        0, Qt::AlignTop);
    auto* headerTexts = new QVBoxLayout;
    headerTexts->setSpacing(4);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    QLabel* headline =
        pane::plainLabel(adaptedTexts::actionsSubtitle.toString(), headlinePoints, columnWidget);
    headline->setFont(specFont(headlinePoints, QFont::DemiBold));
    titleLine->addWidget(headline, 0, Qt::AlignVCenter);
    titleLine->addWidget(new Badge(QStringLiteral("EXPERIMENTAL"), columnWidget), 0,
                         Qt::AlignVCenter);
    titleLine->addStretch(1);
    headerTexts->addLayout(titleLine);
    header_ = pane::secondaryLabel(headerText(name), pane::captionPoints, columnWidget);
    // Group names vary in length, so the explanation wraps instead of widening the column.
    header_->setWordWrap(true);
    headerTexts->addWidget(header_);
    header->addLayout(headerTexts, 1);
    column->addLayout(header);

    for (const Command& command : commands()) {
        column->addWidget(commandCard(command, name, rows_, columnWidget));
    }

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    QLabel* footnote = pane::secondaryLabel(adaptedTexts::actionsSearch.toString(),
                                            pane::captionPoints, columnWidget);
    footnote->setWordWrap(true);
    openShortcuts_ = new QPushButton(QStringLiteral("Open Shortcuts"), columnWidget);
    // Inside a dialog, an auto-default button could be pressed by the Enter key.
    openShortcuts_->setAutoDefault(false);
    openShortcuts_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The note's first line sits on the button's text line.
    const QFontMetrics buttonText(openShortcuts_->font());
    // Assumes the text is centred vertically in the button. With a hint 32 high, a font height of
    // 16 and an ascent of 12, the baseline is (32 - 16) / 2 + 12 = 20. A footnote ascent of 10
    // then needs a top margin of 10. The lower bound of 0 prevents a negative margin when the
    // footnote's ascent is the larger one.
    const int buttonBaseline =
        (openShortcuts_->sizeHint().height() - buttonText.height()) / 2 + buttonText.ascent();
    footnote->setContentsMargins(
        0, std::max(0, buttonBaseline - QFontMetrics(footnote->font()).ascent()), 0, 0);
    footer->addWidget(footnote, 1, Qt::AlignTop);
    footer->addWidget(openShortcuts_, 0, Qt::AlignTop);
    column->addLayout(footer);

    connect(openShortcuts_, &QPushButton::clicked, this, &SiriSettingsView::openShortcuts);
    // The pane is the receiver, so Qt drops this connection when the pane is destroyed, though the
    // store may live on.
    connect(&ConfigManager::shared(), &ConfigManager::groupsChanged, this,
            &SiriSettingsView::showGroupName);
}

void SiriSettingsView::openShortcuts() {
    // There is usually no such application here; a refusal is not the user's concern.
    platform::Workspace::shared().openURL(shortcutsURL());
}

// Walks the same table with the same nesting as the constructor, so index meets each row with the
// verb it was made for. A change to one of the two loops needs the same change in the other, or
// phrases land in wrong rows or the index runs past the list.
void SiriSettingsView::showGroupName() {
    const QString name = exampleGroupName(ConfigManager::shared().groups());
    header_->setText(headerText(name));
    qsizetype index = 0;
    for (const Command& command : commands()) {
        for (const QString& verb : command.verbs) {
            rows_[index++]->setPhrase(phrase(verb, name));
        }
    }
}

}  // namespace pellora
