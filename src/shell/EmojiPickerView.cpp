/*
 * Shows the emoji palette as a scrolling stack of titled grids and writes the picked emoji through
 * a binding. A table of literals is converted once into categories that the views share. A cell's
 * click goes to pick(), which sets the selection, requests a repaint and then runs the callback.
 * Cells hold no selected state but compare themselves with the binding whenever they paint.
 * togglePicker() places a view in a popover that deletes itself and makes the callback close it.
 */
#include "shell/EmojiPickerView.h"

#include "shell/Popover.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace pellora {

namespace {

// A row of the constant table. The list refers to its elements without owning them, so rows must
// stay in static storage.
struct PaletteCategory {
    const char* name;
    std::initializer_list<const char*> items;
};

// U+FE0F, where present, is part of the emoji.
const PaletteCategory kPalette[] = {
    {"Work", {"💼", "📊", "📋",       "📌",       "📎", "🗂️", "📝", "✏️",  "📅", "🗓️",
              "📏", "📐", "🖊️", "🗒️", "📂", "🗃️", "📇", "🗄️", "📜", "🖋️"}},
    {"Tech", {"💻", "🖥️", "⌨️", "🖱️", "🔧", "🛠️", "⚙️", "🐛",       "🚀", "📦",
              "🔌", "🖨️", "📡",      "🔋",       "💽", "💿",       "📟",      "🖲️", "🔭", "🔬"}},
    {"Creative", {"🎨", "🖌️", "🎭", "📸", "🎬",    "🎵", "🎸", "🎹", "🎙️", "🎧",
                  "🎤", "🖼️", "📻", "🎻",    "🥁", "🎺", "🎷", "📷", "🎞️", "🎪"}},
    {"Social",
     {"💬", "📱",    "📞",       "🌐",      "✉️", "📢",       "🔔", "👥", "💌",       "🤝",
      "👋", "🧠", "👁️", "❤️", "💡",      "🗣️", "👤", "📣", "🎙️", "🤳"}},
    {"Files & Security", {"📁", "💾",       "🔐", "🔑", "🗑️", "📤", "📥", "🔗", "☁️", "🔒",
                          "🔓", "🛡️", "🔏", "📋", "🗝️", "📌", "🔖", "📎", "🔍",      "🔎"}},
    {"Life", {"🏠", "🚗", "🍕",       "☕", "🏋️", "📚", "✈️", "🛒", "🎮", "🐶",
              "🌿", "🍎", "🏖️", "⚽", "🎯",       "🏆", "🚀",      "🌍",    "🎁", "🛋️"}},
    {"Symbols", {"⭐",    "🔥",    "💡", "⚡",    "🏅", "🌟", "⚠️", "✅",      "❌", "🔴",
                 "🟡", "🟢", "🔵", "🟣", "🟠", "⚫", "⚪",      "♾️", "🔰", "🎌"}},
};

// Local stand-in for the shared font helper: one point is one pixel.
QFont headerFont() {
    QFont font = QApplication::font();
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}

// Draws one emoji and reports clicks to its picker. The picker is an ancestor in the widget tree,
// so the plain pointer holds for as long as the cell lives.
class EmojiCell : public QAbstractButton {
public:
    EmojiCell(const QString& emoji, EmojiPickerView* picker, QWidget* parent)
        : QAbstractButton(parent), picker_(picker) {
        setText(emoji);
        setFixedSize(EmojiPickerView::cellSize, EmojiPickerView::cellSize);
        // Tab can reach the cell, but clicking it doesn't take the keyboard focus.
        setFocusPolicy(Qt::TabFocus);
        connect(this, &QAbstractButton::clicked, this, [this] { picker_->pick(text()); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (EmojiPickerView::isCellSelected(text(), picker_->selection())) {
            QColor fill = palette().color(QPalette::Highlight);
            QColor border = fill;
            fill.setAlphaF(0.18f);
            border.setAlphaF(0.4f);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), EmojiPickerView::cellRadius,
                                 EmojiPickerView::cellRadius);
            painter.fillPath(shape, fill);
            // The border lies inside the shape's edge.
            painter.setPen(QPen(border, 1));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                                    EmojiPickerView::cellRadius - 0.5,
                                    EmojiPickerView::cellRadius - 0.5);
        }
        painter.setFont(EmojiPickerView::emojiFont(EmojiPickerView::emojiPoints));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    EmojiPickerView* picker_;
};

}  // namespace

const QList<EmojiCategory>& EmojiPickerView::categories() {
    // Built on the first call and kept until the program ends. The ids are random, so they stay
    // the same within one run and differ in the next; they can't serve as stored references.
    static const QList<EmojiCategory> built = [] {
        QList<EmojiCategory> list;
        for (const PaletteCategory& category : kPalette) {
            QStringList items;
            for (const char* item : category.items) {
                items.append(QString::fromUtf8(item));
            }
            list.append({QUuid::createUuid(), QString::fromUtf8(category.name), items});
        }
        return list;
    }();
    return built;
}

bool EmojiPickerView::isCellSelected(const QString& cell, const QString& selection) {
    // The comparison is exact, U+FE0F included, so the same sign without it isn't marked. An emoji
    // listed in two sections, such as 💡 under Social and Symbols, is marked in both.
    return cell == selection;
}

QFont EmojiPickerView::emojiFont(double points) {
    QFont font(QStringLiteral("Noto Color Emoji"));
    // The size is set in pixels, rounded to a whole number: 30 gives 30 pixels, 18.5 gives 19.
    font.setPixelSize(qRound(points));
    return font;
}

EmojiPickerView::EmojiPickerView(Binding<QString> selection, std::function<void()> onPick,
                                 QWidget* parent)
    : QScrollArea(parent), selection_(std::move(selection)), onPick_(std::move(onPick)) {
    setFixedSize(width, height);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hiding the bar doesn't stop the wheel from scrolling the content.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);

    auto* body = new QWidget;
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(padding, padding, padding, padding);
    stack->setSpacing(14);
    // Read once while building, so headers keep this colour if the view's palette changes later.
    QColor secondary = palette().color(QPalette::PlaceholderText);
    for (const EmojiCategory& category : categories()) {
        auto* block = new QVBoxLayout;
        block->setSpacing(6);
        auto* header = new QLabel(category.name.toUpper());
        header->setTextFormat(Qt::PlainText);
        header->setFont(headerFont());
        header->setContentsMargins(2, 0, 0, 0);
        QPalette headerPalette = header->palette();
        headerPalette.setColor(QPalette::WindowText, secondary);
        header->setPalette(headerPalette);
        block->addWidget(header, 0, Qt::AlignLeft);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(cellSpacing);
        grid->setVerticalSpacing(cellSpacing);
        for (int i = 0; i < category.items.size(); ++i) {
            // Fills row by row: with eight columns, for instance, item 10 would go to row 1,
            // column 2.
            grid->addWidget(new EmojiCell(category.items[i], this, body), i / columnCount,
                            i % columnCount, Qt::AlignCenter);
        }
        // Fixes a least width even for columns that a short section leaves empty, so the sections'
        // columns line up.
        for (int column = 0; column < columnCount; ++column) {
            grid->setColumnMinimumWidth(column, cellSize);
        }
        block->addLayout(grid);
        // The header was created without a parent; joining the body's layout here makes the body
        // its owner.
        stack->addLayout(block);
    }
    // Takes up spare height, so the sections stay together at the top.
    stack->addStretch();
    setWidget(body);
    // The popover's rounded shape shows through.
    viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which turns the body's background filling on.
    body->setAutoFillBackground(false);
}

void EmojiPickerView::pick(const QString& emoji) {
    if (selection_.set) {
        selection_.set(emoji);
    }
    // Updating the whole body repaints the cell that lost the mark as well as the one that gained
    // it.
    widget()->update();
    // Runs last because the callback may close the popover that holds this view.
    if (onPick_) {
        onPick_();
    }
}

// picker is the caller's own pointer, taken by reference: it is read to see whether a popover is
// open and then set to the new one, so the next call can close it.
void EmojiPickerView::togglePicker(QPointer<Popover>& picker, QWidget* anchor,
                                   Binding<QString> selection) {
    if (picker && picker->isVisible()) {
        picker->close();
        return;
    }
    // The callback starts empty because the popover it must close doesn't exist yet; it is set
    // below, before the popover is shown.
    auto* view = new EmojiPickerView(std::move(selection), {});
    auto* popover = new Popover(anchor);
    popover->setContent(view);
    // Closing also deletes the popover with its content, which resets the caller's pointer, and
    // the next call builds a new view.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    view->onPick_ = [popover] { popover->close(); };
    picker = popover;
    popover->popup();
}

}  // namespace pellora
