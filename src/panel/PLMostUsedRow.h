#pragma once

#include "panel/SidebarRow.h"

namespace pellora {

// The sidebar's Most Used row: "⭐️" and "Most Used". Its action is `clicked()`.
class PLMostUsedRow : public SidebarRow {
    Q_OBJECT
public:
    explicit PLMostUsedRow(QWidget* parent = nullptr);

    void setSelected(bool selected) { setSelectedState(selected); }

protected:
    void selectionChanged() override;
};

}  // namespace pellora
