#pragma once

#include "settings/SettingsSidebarRow.h"
#include "store/AppGroup.h"

#include <QPoint>

#include <memory>

class QLabel;
class QMenu;
class QMimeData;

namespace pellora {

class SettingsModel;

// One group of the settings sidebar: emoji, name and application count; a menu to pin or
// delete it; dragged to a new place in the list.
class GroupRow : public SettingsSidebarRow {
    Q_OBJECT
public:
    GroupRow(const AppGroup& group, qsizetype offset, SettingsModel& model,
             QWidget* parent = nullptr);

    const AppGroup& group() const { return group_; }
    qsizetype offset() const { return offset_; }

    // The menu's actions, by this row's identifier.
    void togglePin();
    void deleteGroup();

    // "Pin" or "Unpin", a divider, "Delete" (in red).
    std::unique_ptr<QMenu> makeMenu();

    // What a drag of the row carries: its offset in the list and its group's identifier.
    static QString mimeType();
    std::unique_ptr<QMimeData> dragData() const;
    // The dragged row's offset, when the group there is still the one dragged.
    static std::optional<qsizetype> draggedOffset(const QMimeData* data,
                                                  const QList<AppGroup>& groups);

    // Taken out of the sidebar: hidden now, deleted once no menu or drag of its own runs.
    void retire();
    bool isRunningLoop() const { return loops_ > 0; }

protected:
    // Runs a menu's or a drag's own event loop; a retired row goes once it has returned.
    template <class Run>
    void runLoop(Run run);

    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void showCountColour();

    AppGroup group_;
    qsizetype offset_;
    SettingsModel& model_;
    QLabel* name_ = nullptr;
    QLabel* count_ = nullptr;
    QPoint pressPoint_;
    bool dragArmed_ = false;
    int loops_ = 0;
    bool retired_ = false;
};

}  // namespace pellora
