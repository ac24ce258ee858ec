#pragma once

#include <QAbstractButton>

namespace pellora {

class SymbolView;

// A 28 by 28 symbol button of the sidebar header (the collapse toggle, the add button): the
// symbol in `text2`, or `text` over a `hoverBG` square while hovered, switching at once.
class SidebarHeaderButton : public QAbstractButton {
    Q_OBJECT
public:
    SidebarHeaderButton(const QString& symbol, QWidget* parent = nullptr);

    SymbolView* symbolView() const { return symbol_; }
    bool isHovered() const { return hovered_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);

    SymbolView* symbol_;
    bool hovered_ = false;
};

}  // namespace pellora
