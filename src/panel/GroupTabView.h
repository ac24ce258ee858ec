#pragma once

#include "panel/PanelContentModel.h"
#include "panel/SidebarHeader.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace pellora {

class PLGroupRow;
class PLMostUsedRow;
class PLSettingsButton;

// The panel's content: the sidebar of groups beside the page of the selection (the Most Used
// page, a group's grid, or the placeholder when there is no group), on the rounded card. The
// panel window hosts it as its content and follows the sizes it posts.
//
// A store change made inside a row's drop or menu never deletes that row: rows and page are
// rebuilt on a later turn of the event loop; selections are shown in place.
class GroupTabView : public QWidget {
    Q_OBJECT
public:
    explicit GroupTabView(QWidget* parent = nullptr);
    ~GroupTabView() override;

    PanelContentModel& model() { return *model_; }

    // The new-group form the header's add button opens.
    void setNewGroupFormFactory(SidebarHeader::FormFactory factory);
    // Without a compositor the card is painted opaque (the window masks its corners).
    void setCompositorActive(bool active);
    bool isCompositorActive() const { return compositorActive_; }

    SidebarHeader* header() const { return header_; }
    QWidget* sidebar() const { return sidebar_; }
    QWidget* contentArea() const { return contentArea_; }
    // The page on show: a MostUsedAppsView, an AppGridView or an EmptyGroupsPlaceholder.
    QWidget* page() const { return page_.data(); }
    PLMostUsedRow* mostUsedRow() const { return mostUsedRow_; }
    PLSettingsButton* settingsButton() const { return settingsButton_; }
    const std::vector<PLGroupRow*>& rows() const { return rows_; }
    PLGroupRow* row(const QUuid& id) const;
    // The accent ring over a row while a drag hovers it.
    QWidget* dropRing(const QUuid& id) const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Sidebar;
    class Border;
    class DropRing;

    void applyTheme();
    void applyExpanded();
    void scheduleRefresh();
    void refreshRows();
    void refreshPage();
    void showSelection();
    void showDropTarget();
    bool rowEvent(PLGroupRow* row, QEvent* event);

    PanelContentModel* model_;
    QWidget* sidebar_;
    SidebarHeader* header_;
    QScrollArea* scroll_;
    QVBoxLayout* list_;
    PLMostUsedRow* mostUsedRow_;
    QWidget* mostUsedGap_;
    PLSettingsButton* settingsButton_;
    QWidget* hairline_;
    QWidget* contentArea_;
    QVBoxLayout* contentLayout_;
    Border* border_;
    std::vector<PLGroupRow*> rows_;
    std::vector<DropRing*> rings_;
    QPointer<QWidget> page_;
    // What the page shows: its kind and, for a grid, the group's identifier.
    PanelContentModel::Page pageKind_ = PanelContentModel::Page::placeholder;
    QUuid pageGroup_;
    bool refreshPending_ = false;
    bool compositorActive_ = true;
};

}  // namespace pellora
