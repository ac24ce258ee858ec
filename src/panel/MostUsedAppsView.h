#pragma once

#include "store/AppGroup.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <cstdint>

namespace pellora {

class AppGridView;

// The page of the applications launched most often: a grid of the synthetic Most Used group
// (not editable, never stored), or, while nothing has been counted, a short note saying so. It
// follows the usage counts; the grid stays the same widget as they change.
class MostUsedAppsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int limit = 10;

    explicit MostUsedAppsView(QWidget* parent = nullptr);

    // The grid, while counts exist; null otherwise.
    AppGridView* grid() const { return grid_; }
    QWidget* emptyState() const { return emptyState_; }

private:
    void refresh();

    AppGridView* grid_ = nullptr;
    QWidget* emptyState_ = nullptr;
};

// The Most Used group of these applications: the fixed identifier, "Most Used", "⭐", and every
// other field at its default, so the global popup settings apply.
AppGroup makeMostUsedGroup(const QList<AppItem>& topApps);
// The empty state shows while nothing at all has been counted.
bool showsEmptyState(const QHash<QString, std::int64_t>& counts);

}  // namespace pellora
