#pragma once

#include "panel/SelectedRowBackground.h"

#include <QAbstractButton>
#include <QMargins>
#include <QPointer>
#include <QVariantAnimation>

class QHBoxLayout;

namespace pellora {

class ThemedLabel;

// What the sidebar's rows share (the Most Used row, the group rows, the settings button): a
// plain button of one line, the glyph in a column 22 wide, then, only while the sidebar is
// expanded, the title and a trailing hint. Expanded, the line is padded by 10 and starts at the
// leading edge; collapsed, only the glyph shows, centred. It blends `hoverBG` in and out over
// 0.12 s, and a selectable row blends its selected background the same way.
class SidebarRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SidebarRow(QWidget* parent = nullptr);
    ~SidebarRow() override;

    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);

    bool isSelected() const { return selected_; }
    bool isHovered() const { return hovered_; }

    QWidget* glyph() const { return glyph_; }
    ThemedLabel* title() const { return title_; }
    ThemedLabel* hint() const { return hint_; }
    SelectedRowBackground* selectedBackground() const { return background_.data(); }

    // The row's own rectangle: the widget less its outer insets.
    QRect rowRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // Subclasses put their parts in; the row owns them.
    void setParts(QWidget* glyph, ThemedLabel* title, ThemedLabel* hint);
    // Space outside the row that belongs to the widget but not to the button.
    void setOuterInsets(const QMargins& insets);
    // Only rows that can be selected get a selected background.
    void setSelectedState(bool selected);
    // A selected row's title is semibold.
    virtual void selectionChanged() {}
    // Shows and places the parts for the current state (after a part's text changed).
    void applyLayout();

    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);
    // Blends to `target` while the row is on screen, else jumps there.
    void blend(QVariantAnimation& animation, qreal target);

    QHBoxLayout* layout_;
    QWidget* glyph_ = nullptr;
    ThemedLabel* title_ = nullptr;
    ThemedLabel* hint_ = nullptr;
    QMargins insets_;
    bool expanded_ = true;
    bool selected_ = false;
    bool hovered_ = false;
    QVariantAnimation hoverBlend_;
    QVariantAnimation selectionBlend_;
    QPointer<SelectedRowBackground> background_;
};

}  // namespace pellora
