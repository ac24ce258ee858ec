#pragma once

#include "shell/AddGroupForm.h"
#include "store/AppGroup.h"

#include <QWidget>

#include <functional>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pellora {

class EmojiPickerButton;

// The small form that names a new group and picks its emoji. It never touches the store: "Add
// Group" hands the group to `onAdd`, then calls `dismiss`; "Cancel" only calls `dismiss`.
// Return is "Add Group" and Escape is "Cancel" wherever the keyboard focus is inside it, in a
// popover as in a dialog.
class AddGroupSheet : public QWidget {
    Q_OBJECT
public:
    using AddAction = std::function<void(const AppGroup&)>;

    static constexpr int frameWidth = 300;
    static constexpr int padding = 24;
    static constexpr int spacing = 20;
    static constexpr int fieldsSpacing = 10;
    static constexpr int fieldWidth = 200;
    static constexpr int buttonsSpacing = 12;
    static constexpr qreal titlePoints = 13;
    static constexpr qreal controlPoints = 13;

    AddGroupSheet(AddAction onAdd, std::function<void()> dismiss, AddGroupForm initial = {},
                  QWidget* parent = nullptr);

    // The form for the sidebar's popover, started empty with the default emoji; its arguments
    // are those of the sidebar header's form factory.
    static QWidget* inPopover(AddAction onAdd, std::function<void()> dismiss);
    // Shows the form, started the same way, as a window-modal sheet of `window`. `onDismiss`
    // runs once it has closed, after an add as after a cancel.
    static QDialog* showSheet(QWidget* window, AddAction onAdd,
                              std::function<void()> onDismiss = {});

    const AddGroupForm& form() const { return form_; }
    // The name field has the keyboard focus.
    bool focused() const;

    // "Add Group": nothing while the trimmed name is empty.
    void addGroup();
    void cancel();

    QLabel* title() const { return title_; }
    EmojiPickerButton* emojiButton() const { return emojiButton_; }
    QLineEdit* nameField() const { return nameField_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* addButton() const { return add_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    AddAction onAdd_;
    std::function<void()> dismiss_;
    AddGroupForm form_;
    QLabel* title_;
    EmojiPickerButton* emojiButton_;
    QLineEdit* nameField_;
    QPushButton* cancel_;
    QPushButton* add_;
};

}  // namespace pellora
