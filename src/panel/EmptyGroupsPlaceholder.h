#pragma once

#include <QWidget>

namespace pellora {

class SymbolView;
class ThemedLabel;

// What the content area shows when there is no group: the tray, "No groups yet" and a line
// pointing to the settings, centred.
class EmptyGroupsPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit EmptyGroupsPlaceholder(QWidget* parent = nullptr);

    SymbolView* symbol() const { return symbol_; }
    ThemedLabel* title() const { return title_; }
    ThemedLabel* line() const { return line_; }

private:
    SymbolView* symbol_;
    ThemedLabel* title_;
    ThemedLabel* line_;
};

}  // namespace pellora
