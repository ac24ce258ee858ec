#pragma once

#include "settings/SettingsSidebarRow.h"

#include <QString>

class QLabel;

namespace pellora {

// One preference link of the settings sidebar: its symbol and title.
class SettingsSidebarLabel : public SettingsSidebarRow {
    Q_OBJECT
public:
    SettingsSidebarLabel(const QString& title, const QString& symbol, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const QString& symbol() const { return symbol_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void drawSymbol();

    QString title_;
    QString symbol_;
    QLabel* icon_ = nullptr;
};

}  // namespace pellora
