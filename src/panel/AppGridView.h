#pragma once

#include "panel/AppGridModel.h"
#include "store/AppGroup.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QGridLayout;
class QScrollArea;

namespace pellora {

class PLAddAppCell;
class PLAppCell;
class PLInfoButton;
class PLToolButton;

// One group's applications as a grid of tiles, and beneath it, while the group has
// applications, a toolbar acting on all of them: the close-all button (Hide All, Quit All with
// Alt, Force Quit All with Ctrl), Open All and Standalone. Each toolbar action closes the panel.
//
// The grid holds a copy of its group. It follows the store's copy of a stored group and the
// popup settings, and rebuilds on a later turn of the event loop, never inside the drop, menu
// or drag that changed the store, so no tile is deleted while it runs. Tiles are positions:
// after a reorder the same tiles show other applications.
class AppGridView : public QWidget {
    Q_OBJECT
public:
    AppGridView(const AppGroup& group, bool isEditable, bool blendsToolbar,
                QWidget* parent = nullptr);
    ~AppGridView() override;

    const AppGroup& group() const { return group_; }
    // Shows another state of the group (or another group) from the next turn on.
    void setGroup(const AppGroup& group);
    bool isEditable() const { return isEditable_; }

    bool isCommandPressed() const { return isCommandPressed_; }
    bool isOptionPressed() const { return isOptionPressed_; }
    bool showingHint() const;
    AppGridModel::CloseAllMode closeAllMode() const;

    // Opens the application chooser; what it hands back goes to the group chosen for now.
    void chooseApps();
    // Runs the close-all operation the keys of the click ask for, then closes the panel.
    void closeAll(Qt::KeyboardModifiers clickModifiers);
    void openAll();
    void openStandalone();

    // The parts, for the panel that hosts the grid and for tests.
    const std::vector<PLAppCell*>& cells() const { return cells_; }
    PLAddAppCell* addCell() const { return addCell_; }
    QWidget* toolbar() const;
    QScrollArea* scrollArea() const { return scroll_; }
    PLInfoButton* infoButton() const { return info_; }
    PLToolButton* closeAllButton() const { return closeAllButton_; }
    PLToolButton* openAllButton() const { return openAllButton_; }
    PLToolButton* standaloneButton() const { return standaloneButton_; }
    QGridLayout* gridLayout() const { return grid_; }
    int columnCount() const { return columns_; }
    // Whether the modifier-key monitor is installed (only while the toolbar is on screen).
    bool hasModifierMonitor() const;
    // How many monitors all grids hold installed now.
    static int installedModifierMonitors();

Q_SIGNALS:
    // After a rebuild applied a new state of the group.
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Toolbar;
    class ModifierMonitor;

    void buildToolbar();
    void scheduleRebuild();
    void rebuild();
    void relayout();
    void gridDidAppear();
    void toolbarShown();
    void toolbarHidden();
    void setModifiers(bool command, bool option);
    // What the keys are now, asked of the window system.
    void readHeldModifiers();
    void followStore();

    AppGroup group_;
    const bool isEditable_;
    const bool blendsToolbar_;
    bool isCommandPressed_ = false;
    bool isOptionPressed_ = false;

    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QGridLayout* grid_ = nullptr;
    std::vector<PLAppCell*> cells_;
    PLAddAppCell* addCell_ = nullptr;
    int columns_ = 0;
    int laidOutColumns_ = -1;

    Toolbar* toolbar_ = nullptr;
    PLInfoButton* info_ = nullptr;
    PLToolButton* closeAllButton_ = nullptr;
    PLToolButton* openAllButton_ = nullptr;
    PLToolButton* standaloneButton_ = nullptr;
    QPointer<ModifierMonitor> monitor_;
    bool rebuildPending_ = false;
};

}  // namespace pellora
