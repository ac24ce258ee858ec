#pragma once

#include "settings/GroupIdentityHeaderModel.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QColorDialog;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShortcut;
class QToolButton;
class QVBoxLayout;

namespace pellora {

class AppListViewModel;
class GroupIconButton;

// The top block of the group editor: the group's name, emoji, tile style and colour, its own
// popup options, the add button and Apply with the notice Apply leaves. Every control writes
// the editor's draft on the user's own action only; what they show is re-read from the editor
// whenever it changes.
class GroupIdentityHeader : public QWidget {
    Q_OBJECT

public:
    GroupIdentityHeader(AppListViewModel& editor, std::function<void()> onAddApps,
                        std::function<void()> onApply, QWidget* parent = nullptr);

    // Return and Enter anywhere inside `scope` apply, while there is something to apply.
    void addApplyShortcuts(QWidget* scope);

    GroupIdentityHeaderModel& model() { return model_; }
    bool popupExpanded() const { return model_.popupExpanded(); }

    GroupIconButton* iconButton() const { return iconButton_; }
    QLineEdit* nameField() const { return name_; }
    QToolButton* emojiStyleButton() const { return emojiStyle_; }
    QToolButton* gridStyleButton() const { return gridStyle_; }
    QToolButton* addButton() const { return add_; }
    QToolButton* tileColorButton() const { return tileColor_; }
    QColorDialog* colorDialog() const { return colorDialog_; }
    QPushButton* resetButton() const { return reset_; }
    QPushButton* popupButton() const { return disclosure_; }
    QWidget* popupOptions() const { return options_; }
    QComboBox* columnsPicker() const { return columns_; }
    QComboBox* rowsPicker() const { return rows_; }
    QComboBox* positionPicker() const { return position_; }
    QCheckBox* showsTitlesBox() const { return showsTitles_; }
    QPushButton* applyButton() const { return apply_; }
    QList<QLabel*> noticeLabels() const { return noticeLabels_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildIdentityRow();
    QWidget* buildTileColorRow();
    QWidget* buildPopupSection();
    QWidget* buildApplyRow();
    QComboBox* addOptionRow(QVBoxLayout* column, const QString& title, const QString& help);
    void openColorDialog();
    void triggerApply();
    // Shows the editor's values without writing any of them back.
    void refresh();
    void refreshNotice();
    void applyPalette();

    AppListViewModel& editor_;
    GroupIdentityHeaderModel model_;
    std::function<void()> onAddApps_;
    std::function<void()> onApply_;

    QWidget* identityRow_ = nullptr;
    GroupIconButton* iconButton_ = nullptr;
    QLineEdit* name_ = nullptr;
    QButtonGroup* style_ = nullptr;
    QToolButton* emojiStyle_ = nullptr;
    QToolButton* gridStyle_ = nullptr;
    QToolButton* add_ = nullptr;
    QToolButton* tileColor_ = nullptr;
    QColorDialog* colorDialog_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* disclosure_ = nullptr;
    QLabel* disclosureChevron_ = nullptr;
    QWidget* options_ = nullptr;
    QComboBox* columns_ = nullptr;
    QComboBox* rows_ = nullptr;
    QComboBox* position_ = nullptr;
    QCheckBox* showsTitles_ = nullptr;
    QLabel* footnote_ = nullptr;
    QPushButton* apply_ = nullptr;
    QWidget* notice_ = nullptr;
    QList<QLabel*> noticeLabels_;
    QStringList noticeShown_;
    QList<QPointer<QShortcut>> shortcuts_;
};

}  // namespace pellora
