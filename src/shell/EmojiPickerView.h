#pragma once

#include "shell/Binding.h"
#include "shell/EmojiCategory.h"

#include <QFont>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>

#include <functional>

namespace pellora {
class Popover;

// The palette of 140 emoji in seven categories, as a scrolling grid of cells. A click on a
// cell writes its emoji into the selection, then runs `onPick`.
class EmojiPickerView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int width = 360;
    static constexpr int height = 340;
    static constexpr int padding = 14;
    static constexpr int columnCount = 8;
    static constexpr int cellSize = 38;
    static constexpr int cellSpacing = 4;
    static constexpr int cellRadius = 7;
    static constexpr double emojiPoints = 22;

    EmojiPickerView(Binding<QString> selection, std::function<void()> onPick,
                    QWidget* parent = nullptr);

    // Built on first use and kept: the identifiers stay the same for the whole run.
    static const QList<EmojiCategory>& categories();
    // Exact text equality, so an emoji in two categories is highlighted in both.
    static bool isCellSelected(const QString& cell, const QString& selection);

    void pick(const QString& emoji);
    QString selection() const { return selection_.get ? selection_.get() : QString(); }

    // Emoji are drawn with the colour emoji family set explicitly; one point is one pixel.
    static QFont emojiFont(double points);

    // Opens a picker bound to `selection` in a popover under `anchor`, which a pick closes; when
    // `picker` is open already, closes it instead.
    static void togglePicker(QPointer<Popover>& picker, QWidget* anchor,
                             Binding<QString> selection);

private:
    Binding<QString> selection_;
    std::function<void()> onPick_;
};

}  // namespace pellora
