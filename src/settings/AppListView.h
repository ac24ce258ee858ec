#pragma once

#include "store/AppItem.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <memory>

class QFrame;
class QLabel;
class QListWidget;
class QVariantAnimation;

namespace pellora {

class AppDropContainer;
class AppListViewModel;
class AppRow;
class GroupIdentityHeader;

// The group editor: the identity header over the group's applications, which can be dropped
// on the list, picked through the add button, dragged into another order or removed. Edits
// stay in the draft until Apply. Rows are rebuilt on a later turn of the event loop, so that a
// row's own remove button, a drop or Apply never deletes the widget that runs it.
class AppListView : public QWidget {
    Q_OBJECT

public:
    // On the shared services.
    explicit AppListView(const QUuid& groupId, QWidget* parent = nullptr);
    AppListView(std::unique_ptr<AppListViewModel> model, QWidget* parent = nullptr);
    ~AppListView() override;

    AppListViewModel& model() { return *model_; }
    // Hands the editor another group; unapplied edits are dropped.
    void setGroupId(const QUuid& groupId);

    // The window's title and subtitle: the draft's name and "N app(s)".
    QString title() const;
    QString subtitle() const;

    // Opens the chooser; what the user picks is added to the draft.
    void chooseApps();

    GroupIdentityHeader* header() const { return header_; }
    QListWidget* list() const { return list_; }
    AppDropContainer* dropContainer() const { return container_; }
    QList<AppRow*> rows() const;
    QWidget* emptyState() const { return empty_; }
    QWidget* highlight() const { return highlight_; }
    // The highlight's opacity now, 0 to 0.1.
    qreal highlightOpacity() const { return highlightOpacity_; }

Q_SIGNALS:
    void titlesChanged(const QString& title, const QString& subtitle);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void modelChanged();
    void scheduleRows();
    void rebuildRows();
    void rowsMoved(int first, int last, int destination);
    void setHighlight(bool on);
    void paintHighlight(qreal opacity);
    void layOverlays();

    std::unique_ptr<AppListViewModel> model_;
    GroupIdentityHeader* header_ = nullptr;
    QFrame* divider_ = nullptr;
    QListWidget* list_ = nullptr;
    AppDropContainer* container_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* highlight_ = nullptr;
    QVariantAnimation* fade_ = nullptr;
    qreal highlightOpacity_ = 0;
    bool highlighted_ = false;
    QList<AppItem> rowsShown_;
    bool rowsScheduled_ = false;
    QString titleShown_;
    QString subtitleShown_;
};

}  // namespace pellora
