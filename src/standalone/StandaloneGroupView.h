#pragma once

#include "store/AppGroup.h"

#include <QSizeF>
#include <QWidget>

class QLabel;

namespace pellora {

class AppGridView;
class PopupSettings;

// A standalone copy's panel content: its one group as a card, the emoji and name above the
// group's grid. It follows the group store, so edits made in the main program show at once; a
// group gone from the store keeps showing as the copy started with it. It posts the size it
// wants when first shown, when the groups change and after the popup settings changed.
class StandaloneGroupView : public QWidget {
    Q_OBJECT
public:
    explicit StandaloneGroupView(const AppGroup& initialGroup, QWidget* parent = nullptr);

    const AppGroup& initialGroup() const { return initialGroup_; }
    // The store's group with the initial group's identifier, else the initial group.
    AppGroup currentGroup() const;

    static QSizeF desiredSize(const AppGroup& group, const PopupSettings& popupSettings);
    void postDesiredSize();

    // Without a compositor the card is painted opaque (the window masks its corners).
    void setCompositorActive(bool active);

    QLabel* emojiLabel() const { return emoji_; }
    QLabel* nameLabel() const { return name_; }
    AppGridView* grid() const { return grid_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();
    void groupsChanged();

    const AppGroup initialGroup_;
    QLabel* emoji_;
    QLabel* name_;
    QWidget* hairline_;
    AppGridView* grid_;
    bool shownOnce_ = false;
    bool compositorActive_ = true;
};

}  // namespace pellora
