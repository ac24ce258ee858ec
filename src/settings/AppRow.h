#pragma once

#include "store/AppItem.h"

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace pellora {

class AppIconThumbnail;

// One application of the group editor's list: its icon, name and identifier, and a red button
// that takes it out of the draft.
class AppRow : public QWidget {
    Q_OBJECT

public:
    AppRow(AppItem app, std::function<void()> onRemove, QWidget* parent = nullptr);

    const AppItem& app() const { return app_; }
    AppIconThumbnail* thumbnail() const { return thumbnail_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* identifierLabel() const { return identifier_; }
    QToolButton* removeButton() const { return remove_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyPalette();

    AppItem app_;
    std::function<void()> onRemove_;
    AppIconThumbnail* thumbnail_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* identifier_ = nullptr;
    QToolButton* remove_ = nullptr;
};

}  // namespace pellora
