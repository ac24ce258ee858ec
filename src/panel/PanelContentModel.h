#pragma once

#include "panel/SidebarSelection.h"
#include "platform/NotificationCenter.h"
#include "store/AppGroup.h"

#include <QList>
#include <QObject>
#include <QSizeF>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace pellora {

class ConfigManager;
class PopupSettings;

namespace platform {
class Dispatch;
}

// What the panel's content shows and wants, apart from any widget: the sidebar's selection and
// its upkeep, the panel order, the Ctrl+digit rules, the desired size it posts for the panel,
// group creation and drops of tiles on sidebar rows. It follows the group store, the popup
// settings and the two selection notices; the widget lays out what it says.
class PanelContentModel : public QObject {
    Q_OBJECT
public:
    enum class Page { mostUsed, grid, placeholder };

    static constexpr qreal sidebarWidth = 200;
    static constexpr qreal collapsedWidth = 44;
    static inline const QSizeF fallbackSize{600, 340};

    PanelContentModel(ConfigManager& store, PopupSettings& popupSettings,
                      platform::NotificationCenter& notifications, platform::Dispatch& dispatch,
                      QObject* parent = nullptr);
    ~PanelContentModel() override;

    SidebarSelection selection() const { return selection_; }
    bool isSidebarExpanded() const { return sidebarExpanded_; }
    void setSidebarExpanded(bool expanded);
    std::optional<QUuid> dropTargetGroupID() const { return dropTarget_; }

    // Pinned groups first, each part in the store's order.
    QList<AppGroup> orderedGroups() const;
    // The group the selection names, else the first in panel order; none for Most Used.
    std::optional<AppGroup> selectedGroup() const;
    QSizeF desiredPanelSize() const;
    // The size wanted for `group` (none: Most Used or no group).
    static QSizeF desiredPanelSize(const std::optional<AppGroup>& group,
                                   const PopupSettings& popupSettings);

    // Which page the content area shows, and for the grid, whose.
    Page page() const;
    std::optional<AppGroup> shownGroup() const;

    void postDesiredSize();
    // The view came on screen: repair the selection, then post the size.
    void displayed();
    void ensureValidSelection();
    void groupsDidChange(const QList<AppGroup>& groups);
    void popupSettingsWillChange();

    void selectMostUsed();
    void selectGroup(const QUuid& id);
    void selectGroupAt(qsizetype index);
    // The group bound to the digit, else the digit-th in panel order; false when neither.
    bool selectGroupByDigit(std::int64_t digit);
    void createGroup(const AppGroup& group);

    // The Ctrl+digit hint of a row: the digit bound to it, else its position when that digit
    // is free.
    std::optional<int> shortcutDigit(const AppGroup& group) const;

    // Dropped URLs as the sender wrote them, onto the row of group `onto`; whether taken.
    bool handleDrop(const QStringList& urlTexts, const QUuid& onto);
    void setDropTarget(bool targeted, const QUuid& id);

Q_SIGNALS:
    // `animated`: a user's or a notice's choice; repairs are not animated.
    void selectionChanged(bool animated);
    void sidebarExpandedChanged(bool expanded);
    void dropTargetChanged();
    // The rows and the page need another look: groups, digits or the Most Used switch changed.
    void rowsChanged();

private:
    // Returns whether the selection changed.
    bool setSelection(const SidebarSelection& selection, bool animated);
    bool repairMostUsed();
    void popupSettingsChanged();

    ConfigManager& store_;
    PopupSettings& popupSettings_;
    platform::NotificationCenter& notifications_;
    platform::Dispatch& dispatch_;
    platform::NotificationCenter::Token digitToken_ = 0;
    platform::NotificationCenter::Token idToken_ = 0;
    SidebarSelection selection_ = SidebarSelection::mostUsed();
    bool sidebarExpanded_ = true;
    std::optional<QUuid> dropTarget_;
    bool showsMostUsed_;
};

}  // namespace pellora
