#pragma once

#include "panel/AppCellModel.h"
#include "panel/Tween.h"
#include "store/AppItem.h"

#include <QPoint>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <vector>

class QMenu;

namespace pellora {

class PLAppIconTile;

// The tile of one application in a group's grid: its icon, its name when titles show, and a
// mark while it runs. A click starts or brings forward the application and closes the panel; in
// an editable grid the tile can be dragged onto another to reorder the group; files dropped on
// it open with the application; its context menu acts on the application.
//
// A tile is a position in the grid: the grid hands it another application with setApp(), and
// the icon and the installed check follow. Store changes made from the tile's drop or menu are
// applied by the grid on a later turn, so the tile is never deleted while it runs them.
class PLAppCell : public QWidget {
    Q_OBJECT
public:
    PLAppCell(const AppItem& app, const QUuid& groupID, const QString& groupName, bool isEditable,
              bool showsTitle, QWidget* parent = nullptr);
    ~PLAppCell() override;

    const AppItem& app() const { return app_; }
    void setApp(const AppItem& app);
    void setGroup(const QUuid& groupID, const QString& groupName);
    void setEditable(bool isEditable);
    void setShowsTitle(bool showsTitle);

    bool isInstalled() const { return isInstalled_; }
    bool isHovered() const { return isHovered_; }
    bool isFileTargeted() const { return isFileTargeted_; }
    bool isRunning() const { return running_; }
    AppCellModel::Presentation presentation() const;
    PLAppIconTile* iconTile() const { return icon_; }

    // Starts or brings forward the application and closes the panel; nothing when it is missing.
    void launch();
    // A drop of these URL texts (as written); whether it was taken.
    bool handleDrop(const QStringList& urlTexts);
    std::vector<AppCellModel::MenuEntry> contextMenuItems() const;
    // The context menu as shown; its actions run the entries. The caller owns it.
    QMenu* makeContextMenu(QWidget* parent = nullptr);
    // Runs a menu entry's action (`target` for "Move to").
    void perform(AppCellModel::MenuEntry::Action action, const QUuid& target = {});
    // Asks the workspace in the background whether the application is installed.
    void checkInstalled();

    // While the tile runs its own event loop (its menu, its drag) or handles a drop; the grid
    // does not delete it then.
    bool isBusy() const { return busy_ > 0; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The tile is no longer busy.
    void interactionEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setInstalled(bool installed);
    void setHovered(bool hovered);
    void setFileTargeted(bool targeted);
    void updateRunning();
    // Moves the icon's growth towards what the flags ask, with the spring or the ease-out.
    void animateScale(bool spring);
    void animateHoverFill();
    void layoutContent();
    void elideTitle();
    void startDrag();
    // Marks the tile busy for a scope; survives the tile's deletion.
    class BusyScope;

    AppItem app_;
    QUuid groupID_;
    QString groupName_;
    bool isEditable_;
    bool showsTitle_;

    bool isHovered_ = false;
    bool isInstalled_ = true;
    bool isFileTargeted_ = false;
    bool running_ = false;

    PLAppIconTile* icon_ = nullptr;
    QString elidedTitle_;
    Tween hoverFill_;  // 0 to 1: how much of the hover background shows
    Tween scale_;
    Tween ring_;

    bool pressed_ = false;
    QPoint pressPosition_;
    int busy_ = 0;
};

}  // namespace pellora
