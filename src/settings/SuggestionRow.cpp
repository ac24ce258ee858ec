/*
 * Shows one suggested group and passes the user's answer to the suggestion service, which is given
 * the whole suggestion on acceptance and only its id on dismissal. The row keeps its own copy of
 * the suggestion, from which the application names are built again whenever they must be fitted.
 * Resizing refits those names to two lines, and a palette change recolours the caption, the button
 * and the dismiss icon.
 */
#include "settings/SuggestionRow.h"

#include "settings/PaneWidgets.h"
#include "shell/SpecFont.h"
#include "shell/Symbols.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace pellora {

namespace {

constexpr qreal title3Points = 15;
constexpr qreal bodyPoints = 13;
constexpr qreal captionPoints = 10;
constexpr int dismissPoints = 13;

QColor secondary(const QPalette& palette) {
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.5);
    return colour;
}

QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    return label;
}

// At most `lines` lines of `text` wrapped to `width`, the last one elided at its end.
QString wrappedAndElided(const QString& text, const QFont& font, int width, int lines) {
    // Before the label has a width there is nothing to wrap to, so the text is returned whole.
    if (width <= 0) {
        return text;
    }
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList kept;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        // The last permitted line takes all the remaining text, not just what the wrap gave it, so
        // that elidedText can see that something is left over. With two lines and text enough for
        // three, the second runs from its start to the end of the text and is cut with an
        // ellipsis; a rest that fits is kept as it is.
        if (i == lines - 1) {
            kept.append(
                QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
        } else {
            // A wrapped line carries the space it was broken at; trimming removes it before the
            // lines are joined by newlines.
            kept.append(text.mid(line.textStart(), line.textLength()).trimmed());
        }
    }
    layout.endLayout();
    return kept.join(QLatin1Char('\n'));
}

}  // namespace

SuggestionRow::SuggestionRow(SuggestedGroup suggestion, QWidget* parent)
    : QWidget(parent), suggestion_(std::move(suggestion)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(4);

    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    emoji_ = plainLabel(suggestion_.emoji, emojiFont(title3Points), this);
    name_ = plainLabel(suggestion_.name, specFont(bodyPoints), this);
    add_ = new QPushButton(QStringLiteral("Add"), this);
    add_->setFont(specFont(captionPoints));
    add_->setDefault(false);
    add_->setAutoDefault(false);
    dismiss_ = new QToolButton(this);
    dismiss_->setAutoRaise(true);
    dismiss_->setToolTip(QStringLiteral("Dismiss suggestion"));
    dismiss_->setIconSize(QSize(dismissPoints, dismissPoints));
    line->addWidget(emoji_, 0, Qt::AlignVCenter);
    line->addWidget(name_, 0, Qt::AlignVCenter);
    line->addStretch(1);
    line->addWidget(add_, 0, Qt::AlignVCenter);
    line->addWidget(dismiss_, 0, Qt::AlignVCenter);
    column->addLayout(line);

    apps_ = plainLabel(appNames(suggestion_.apps), specFont(captionPoints), this);
    apps_->setWordWrap(true);
    column->addWidget(apps_);

    connect(add_, &QPushButton::clicked, this, &SuggestionRow::accept);
    connect(dismiss_, &QToolButton::clicked, this, &SuggestionRow::dismiss);
    // Has to follow the creation of the caption and both buttons, because it uses them without a
    // check.
    applyPalette();
}

QString SuggestionRow::appNames(const QList<AppItem>& apps) {
    QStringList names;
    for (const AppItem& app : apps) {
        names.append(app.name);
    }
    // The separator stands only between names: one application gives its bare name, and an empty
    // list gives an empty string.
    return names.join(QStringLiteral(" \u00B7 "));
}

void SuggestionRow::accept() {
    // The service's change may delete this row; nothing of it is used afterwards.
    GroupSuggestionService::shared().accept(suggestion_);
}

void SuggestionRow::dismiss() {
    GroupSuggestionService::shared().dismiss(suggestion_.id);
}

void SuggestionRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyPalette();
    }
}

void SuggestionRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elideApps();
}

void SuggestionRow::applyPalette() {
    const QColor second = secondary(palette());
    // Starts from the label's own palette so that only the text colour differs. Setting it on the
    // child sends the change event there and not to this row, so changeEvent does not come round
    // again.
    QPalette captionPalette = apps_->palette();
    captionPalette.setColor(QPalette::WindowText, second);
    apps_->setPalette(captionPalette);

    pane::makeProminent(add_, palette());

    const qreal ratio = devicePixelRatioF();
    // The icon is a finished picture in one colour, so a new palette needs a new picture.
    dismiss_->setIcon(QPixmap::fromImage(Symbols::shared().image(
        QStringLiteral("xmark.circle.fill"), dismissPoints, second, ratio)));
}

void SuggestionRow::elideApps() {
    // Starts from the full names and not from the label's text, which may already be cut;
    // otherwise a row made wider could not get the lost names back.
    const QString full = appNames(suggestion_.apps);
    const QString shown = wrappedAndElided(full, apps_->font(), apps_->width(), 2);
    if (apps_->text() != shown) {
        apps_->setText(shown);
    }
}

}  // namespace pellora
