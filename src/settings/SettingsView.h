#pragma once

#include "settings/SettingsModel.h"
#include "settings/SettingsPages.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QSplitter;
class QToolButton;
class QVBoxLayout;

namespace pellora {

class GroupRow;
class SettingsSidebarLabel;

// The settings window's content: the sidebar (the panes' links, suggested groups, their error
// text, the groups) beside the detail, which shows the chosen pane or group editor under its
// title. Rows and detail are rebuilt on the turn after a change, never inside the click, menu,
// drop or dialog that made it.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(SettingsPages pages, QWidget* parent = nullptr);
    ~SettingsView() override;

    static constexpr int sidebarMinimumWidth = 200;
    static constexpr QSize minimumContentSize{640, 600};
    static constexpr const char* emptyGroupEmoji = "\U0001F4C1";

    SettingsModel& model() { return model_; }

    // The pieces, for tests.
    QSplitter* splitter() const { return splitter_; }
    QWidget* groupsList() const { return groupsList_; }
    QToolButton* addButton() const { return addButton_; }
    QList<SettingsSidebarLabel*> links() const { return links_; }
    QList<GroupRow*> groupRows() const { return rows_; }
    QWidget* suggestedSection() const { return suggested_; }
    QLabel* errorLabel() const { return error_; }
    QWidget* page() const { return page_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    QDialog* addGroupSheet() const { return sheet_; }

    // The Add button's action: the new-group sheet, modal to the window.
    void showAddGroupSheet();
    // The list's delete: the chosen group, when there is one.
    void deleteSelectedGroup();
    // The keyboard's Up (-1) and Down (1) through the links and groups.
    void moveSelection(int step);
    // Where a drop at `y` (in the groups list) puts the dragged rows: an offset before the move.
    qsizetype dropOffset(int y) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildSidebar();
    QWidget* buildDetail();
    // The rows, the detail and the titles on the next turn.
    void scheduleRefresh();
    // The same without making the rows again: the groups did not change.
    void scheduleDetailRefresh();
    void refresh();
    void rebuildRows();
    void showDetail();
    void showSelection();
    void showTitles();
    void retirePage();
    void showSecondaries();

    SettingsPages pages_;
    SettingsModel model_;
    bool refreshPending_ = false;
    bool rowsStale_ = true;

    QSplitter* splitter_ = nullptr;
    QScrollArea* sidebar_ = nullptr;
    QList<SettingsSidebarLabel*> links_;
    QWidget* suggested_ = nullptr;
    QVBoxLayout* suggestedRows_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* groupsList_ = nullptr;
    QVBoxLayout* groupsLayout_ = nullptr;
    QToolButton* addButton_ = nullptr;
    QList<GroupRow*> rows_;

    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QVBoxLayout* pageLayout_ = nullptr;
    QPointer<QWidget> page_;
    std::optional<SettingsSidebarItem> pageItem_;
    QList<QPointer<QWidget>> retiredPages_;
    // Drawn in the secondary colour of the current palette.
    QList<QWidget*> secondaries_;
    QPointer<QDialog> sheet_;
};

}  // namespace pellora
