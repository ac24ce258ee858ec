/*
 * Builds the widgets a settings pane is put together from. A pane first calls scrollingColumn(),
 * then takes the returned layout's parent widget as the parent of its rows, so Qt's parent chain
 * owns everything made here and callers only borrow the pointers. Secondary text recomputes its
 * colour on palette and parent changes, while the plain colour functions and makeProminent() read
 * the palette they are given once. SubtitledCheckBox reports clicks on its box and on its caption
 * through one signal, and takes stored values silently.
 */
#include "settings/PaneWidgets.h"

#include "shell/SpecFont.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace pellora {

namespace pane {

namespace {

// The alpha is replaced, not multiplied: a colour already at 0.5 given 0.25 comes out at 0.25, not
// 0.125.
QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

// Text at half the strength of the text around it, following the palette it is given (a dark
// window's, when the theme changes), never the one it was made with.
class SecondaryLabel : public QLabel {
public:
    using QLabel::QLabel;

    // Reads the parent's palette because this label's own WindowText is overwritten below and no
    // longer tells the colour of the text around it. Without a parent the application's default
    // palette stands in.
    void showColour() {
        const QPalette& around = parentWidget() ? parentWidget()->palette() : QPalette();
        QPalette own = palette();
        own.setColor(QPalette::WindowText, secondary(around));
        // setPalette() sends a PaletteChange event to this label before it returns; the flag keeps
        // changeEvent() from calling back into here without end.
        recolouring_ = true;
        setPalette(own);
        recolouring_ = false;
    }

protected:
    // Runs for a new parent as well as a new palette, since either can change the colour that
    // showColour() derives from.
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        const bool moved = event->type() == QEvent::ParentChange;
        if ((moved || event->type() == QEvent::PaletteChange) && !recolouring_) {
            showColour();
        }
    }

private:
    bool recolouring_ = false;
};

}  // namespace

QColor secondary(const QPalette& palette) {
    return withAlpha(palette.color(QPalette::WindowText), 0.5);
}

QColor tertiary(const QPalette& palette) {
    return withAlpha(palette.color(QPalette::WindowText), 0.25);
}

QColor accent(const QPalette& palette) {
    return palette.color(QPalette::Highlight);
}

// `points` ends up as a whole pixel size, with halves rounded away from zero: 10.4 gives 10 and
// 12.5 gives 13. It must round to at least 1, as Qt refuses a pixel size of 0.
QFont monospacedFont(qreal points, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(static_cast<int>(std::lround(points)));
    font.setWeight(weight);
    return font;
}

// Changes just two roles of the button's own palette, leaving its other colours alone. The colours
// are copied now, so a later theme change needs another call.
void makeProminent(QPushButton* button, const QPalette& palette) {
    QPalette prominent = button->palette();
    prominent.setColor(QPalette::Button, palette.color(QPalette::Highlight));
    prominent.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
    button->setPalette(prominent);
}

QLabel* plainLabel(const QString& text, qreal points, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(specFont(points));
    return label;
}

QLabel* secondaryLabel(const QString& text, qreal points, QWidget* parent) {
    auto* label = new SecondaryLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(specFont(points));
    // The first colour has to be set by hand: events sent while the QLabel base is being
    // constructed cannot reach the override in SecondaryLabel.
    label->showColour();
    return label;
}

// Nests pane, scroll area, content and, for a limited width, a holder inside the content. The
// column belongs to the innermost of these, which is why callers ask it for its parent widget. The
// pane must not have a layout yet.
QVBoxLayout* scrollingColumn(QWidget* pane, const ColumnStyle& style) {
    auto* outer = new QVBoxLayout(pane);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(pane);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (style.showsScrollBar) {
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    auto* content = new QWidget(scroll);
    QWidget* holder = content;
    if (style.maximumWidth < QWIDGETSIZE_MAX) {
        auto* centring = new QHBoxLayout(content);
        centring->setContentsMargins(0, 0, 0, 0);
        holder = new QWidget(content);
        holder->setMaximumWidth(style.maximumWidth);
        // The column takes the room up to its widest; the spaces beside it share the rest.
        centring->addStretch(1);
        // With a maximum of 600 in a pane 1002 wide, the holder's share of 1000 is cut to 600 and
        // about 201 is left on each side. In a narrower pane the weight of 1000 against 1 and 1
        // gives it nearly the whole width.
        centring->addWidget(holder, 1000);
        centring->addStretch(1);
    }
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(style.padding);
    column->setSpacing(style.spacing);
    // The content is stretched to the height of the view, so without this a short column would
    // spread its rows over the spare height.
    column->setAlignment(Qt::AlignTop);
    // The content already has its layout here, as QScrollArea requires; a layout added after
    // setWidget() would leave it invisible.
    scroll->setWidget(content);
    outer->addWidget(scroll);
    return column;
}

ButtonRow buttonRow(QVBoxLayout* column, const QString& title, const QString& caption,
                    const QString& buttonText) {
    ButtonRow made;
    made.row = new QWidget(column->parentWidget());
    auto* line = new QHBoxLayout(made.row);
    line->setContentsMargins(0, 2, 0, 2);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(title, bodyPoints, made.row));
    made.caption = secondaryLabel(caption, captionPoints, made.row);
    made.caption->setWordWrap(true);
    texts->addWidget(made.caption);
    line->addLayout(texts, 1);
    made.button = new QPushButton(buttonText, made.row);
    // In a dialog a push button is an automatic default otherwise, and Enter could press it.
    made.button->setAutoDefault(false);
    line->addWidget(made.button, 0, Qt::AlignTop);
    column->addWidget(made.row);
    return made;
}

QWidget* sectionHeader(const QString& title, int topSpace, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, topSpace, 0, 0);
    QLabel* label = secondaryLabel(title, subheadlinePoints, holder);
    // Replaces the regular font secondaryLabel() has just set, since that function takes no
    // weight.
    label->setFont(specFont(subheadlinePoints, QFont::DemiBold));
    layout->addWidget(label);
    return holder;
}

QWidget* footnotes(const QStringList& lines, int topSpace, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, topSpace, 0, 0);
    layout->setSpacing(2);
    for (const QString& line : lines) {
        QLabel* label = secondaryLabel(line, captionPoints, holder);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    return holder;
}

}  // namespace pane

namespace {

// A caption that toggles its check box when clicked, as the box's own text would.
class ClickableCaption : public QWidget {
public:
    ClickableCaption(QCheckBox* box, QWidget* parent) : QWidget(parent), box_(box) {}

protected:
    // The labels inside ignore mouse events, so a click on either text arrives here. Letting go
    // outside the caption cancels, as it does on a button.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            box_->isEnabled()) {
            // click() emits `clicked` as a real press would; setChecked() would change the box
            // without the user's choice being reported.
            box_->click();
        }
    }

private:
    QCheckBox* box_;
};

}  // namespace

SubtitledCheckBox::SubtitledCheckBox(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    box_ = new QCheckBox(this);
    // The box has no text of its own, so a screen reader needs the title given here.
    box_->setAccessibleName(title);
    row->addWidget(box_, 0, Qt::AlignTop);

    auto* caption = new ClickableCaption(box_, this);
    auto* texts = new QVBoxLayout(caption);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(pane::plainLabel(title, pane::bodyPoints, caption));
    QLabel* under = pane::secondaryLabel(subtitle, pane::captionPoints, caption);
    under->setWordWrap(true);
    texts->addWidget(under);
    row->addWidget(caption, 1);

    // Forwards `clicked` rather than `toggled`, because `toggled` also fires when code sets the
    // value.
    connect(box_, &QCheckBox::clicked, this, &SubtitledCheckBox::clicked);
}

bool SubtitledCheckBox::isChecked() const {
    return box_->isChecked();
}

void SubtitledCheckBox::showValue(bool checked) {
    // Also silences `toggled` for code connected directly to checkBox(), until the blocker goes
    // out of scope.
    const QSignalBlocker blocker(box_);
    box_->setChecked(checked);
}

}  // namespace pellora
