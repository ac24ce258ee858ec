/*
 * Stacks the real sidebar widgets in one window and ties them to a ConfigManager. A change of the
 * store runs rebuild(), which deletes the group rows and makes new ones; a click on the header's
 * toggle runs setExpanded(), which brings widgets and window width into step. A row pointer is
 * therefore good only until the next store change, and tests fetch rows again by name.
 */
#pragma once

#include "panel/ColorSchemeKey.h"
#include "panel/PLGroupRow.h"
#include "panel/PLMostUsedRow.h"
#include "panel/PLSettingsButton.h"
#include "panel/SidebarHairline.h"
#include "panel/SidebarHeader.h"
#include "panel/SidebarMetrics.h"
#include "store/ConfigManager.h"
#include "store/PLThemeKey.h"

#include <QPainter>
#include <QVBoxLayout>

#include <vector>

namespace pellora::test {

// A sidebar column as the panel stacks it: header, hairline, the Most Used row and one row per
// stored group (digit = position), then the settings button. It rebuilds its group rows at once
// on every change of the store, the harshest neighbour a row can have.
class SidebarHarness : public QWidget {
public:
    SidebarHarness(ConfigManager& store, platform::ColorScheme scheme, bool glassy = false)
        : store_(store) {
        setPLTheme(this, PLTheme::resolved(scheme, glassy));
        setColorScheme(this, scheme);
        header = new SidebarHeader(this);
        mostUsed = new PLMostUsedRow(this);
        settings = new PLSettingsButton(this);
        list_ = new QVBoxLayout;
        list_->setSpacing(2);
        list_->setContentsMargins(8, 6, 8, 4);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(header);
        column->addWidget(new SidebarHairline(this));
        column->addLayout(list_);
        column->addStretch(1);
        column->addWidget(new SidebarHairline(this));
        column->addWidget(settings);
        list_->addWidget(mostUsed);
        list_->addSpacing(8);
        QObject::connect(header, &SidebarHeader::expandedChanged, this,
                         [this](bool expanded) { setExpanded(expanded); });
        // The harness is the connection's context, so the connection ends with it. The store is
        // held by reference and has to outlive the harness.
        QObject::connect(&store, &ConfigManager::groupsChanged, this, [this] { rebuild(); });
        rebuild();
        setExpanded(true);
    }

    void setExpanded(bool expanded) {
        header->setExpanded(expanded);
        mostUsed->setExpanded(expanded);
        settings->setExpanded(expanded);
        for (PLGroupRow* row : rows) {
            row->setExpanded(expanded);
        }
        setFixedSize(expanded ? sidebarMetrics::expandedWidth : sidebarMetrics::collapsedWidth,
                     380);
    }

    void rebuild() {
        for (PLGroupRow* row : rows) {
            // Deleted on the spot and not with deleteLater(), so a row that still runs code after
            // changing the store would touch freed memory. A deleted widget leaves its layout by
            // itself.
            delete row;
        }
        rows.clear();
        int position = 0;
        for (const AppGroup& group : store_.groups()) {
            ++position;
            // The first nine rows get the digits 1 to 9; the tenth and later ones get none.
            auto* row = new PLGroupRow(
                group, position <= 9 ? std::optional<int>(position) : std::nullopt, this);
            // A new row knows nothing of the column's state; without this, a rebuild while
            // collapsed would bring back full-width rows.
            row->setExpanded(header->isExpanded());
            row->setSelected(group.id == selected);
            list_->addWidget(row);
            // A child added to a window that is already visible starts hidden, so it is shown here
            // and is there at once for a grab.
            row->show();
            rows.push_back(row);
        }
        ++rebuilds;
    }

    // Returns the first row when names repeat, and null when no row has the name.
    PLGroupRow* row(const QString& name) const {
        for (PLGroupRow* row : rows) {
            if (row->group().name == name) {
                return row;
            }
        }
        return nullptr;
    }

    SidebarHeader* header;
    PLMostUsedRow* mostUsed;
    PLSettingsButton* settings;
    std::vector<PLGroupRow*> rows;
    // Read only while rows are built: after setting it, call rebuild() or change the store for it
    // to show.
    QUuid selected;
    int rebuilds = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const PLTheme theme = plTheme(this);
        // A material has no plain colour to fill with, so an opaque near-white goes under the
        // sidebar tint and the sampled pixels stay predictable.
        painter.fillRect(rect(),
                         theme.panelBG.isMaterial() ? QColor(246, 246, 248) : theme.panelBG.color);
        painter.fillRect(rect(), theme.sidebarBG);
    }

private:
    ConfigManager& store_;
    QVBoxLayout* list_;
};

}  // namespace pellora::test
