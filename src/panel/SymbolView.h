#pragma once

#include "store/PLTheme.h"

#include <QString>
#include <QWidget>

namespace pellora {

// A symbol of the symbol table, drawn centred at its point size in a colour of the palette in
// effect, optionally mirrored left to right.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    using ColorRole = QColor PLTheme::*;

    SymbolView(const QString& symbol, int pointSize, ColorRole role, QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }
    int pointSize() const { return pointSize_; }
    ColorRole colorRole() const { return role_; }
    void setColorRole(ColorRole role);
    bool isMirrored() const { return mirrored_; }
    void setMirrored(bool mirrored);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    int pointSize_;
    ColorRole role_;
    bool mirrored_ = false;
};

}  // namespace pellora
