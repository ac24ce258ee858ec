/*
 * Builds the new-group form and the two ways of hosting it, a popover and a window-modal dialog.
 * Edits flow straight into form_, which decides whether "Add Group" is enabled and builds the
 * group. Buttons and keys meet in addGroup() and cancel(), which only call back and leave closing
 * to the host. The order in addGroup(), first the group and then the dismissal, matters to the
 * dialog host, which records its result in the first callback and closes with it in the second.
 */
#include "shell/AddGroupSheet.h"

#include "shell/EmojiPickerButton.h"
#include "shell/Popover.h"
#include "shell/SpecFont.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace pellora {

namespace {

// The bordered prominent look: the accent as the face while the button can be pressed; the
// disabled colours stay the style's own, so a disabled button reads as one.
void makeProminent(QPushButton* button) {
    QPalette palette = button->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        // Each group's accent is read from that same group, so an inactive window keeps its own
        // shade.
        palette.setColor(group, QPalette::Button, palette.color(group, QPalette::Highlight));
        palette.setColor(group, QPalette::ButtonText,
                         palette.color(group, QPalette::HighlightedText));
    }
    button->setPalette(palette);
}

QPushButton* textButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFont(specFont(AddGroupSheet::controlPoints));
    // Return belongs to "Add Group" whichever button has the focus.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// form_ is declared before the widgets and so is initialised first; the name field reads its text
// from it here. The emoji button gets no copy but reads and writes form_ through its two
// callbacks, so build() sees the latest pick.
AddGroupSheet::AddGroupSheet(AddAction onAdd, std::function<void()> dismiss, AddGroupForm initial,
                             QWidget* parent)
    : QWidget(parent),
      onAdd_(std::move(onAdd)),
      dismiss_(std::move(dismiss)),
      form_(std::move(initial)),
      title_(new QLabel(QStringLiteral("New Group"), this)),
      emojiButton_(new EmojiPickerButton(
          {[this] { return form_.emoji; }, [this](const QString& emoji) { form_.emoji = emoji; }},
          this)),
      nameField_(new QLineEdit(form_.name, this)),
      cancel_(textButton(QStringLiteral("Cancel"), this)),
      add_(textButton(QStringLiteral("Add Group"), this)) {
    setFixedWidth(frameWidth);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(specFont(titlePoints, QFont::DemiBold));
    title_->setAlignment(Qt::AlignCenter);
    nameField_->setPlaceholderText(QStringLiteral("Group name"));
    nameField_->setFont(specFont(controlPoints));
    nameField_->setFixedWidth(fieldWidth);
    nameField_->setAccessibleName(QStringLiteral("Group name"));
    add_->setDefault(true);
    makeProminent(add_);
    // The field received its initial text before textChanged was connected, so the starting state
    // is set by hand. An empty form starts with the button disabled.
    add_->setEnabled(form_.canAdd());

    auto* fields = new QVBoxLayout;
    fields->setSpacing(fieldsSpacing);
    fields->addWidget(emojiButton_, 0, Qt::AlignHCenter);
    fields->addWidget(nameField_, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(buttonsSpacing);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(add_);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    column->addWidget(title_);
    column->addLayout(fields);
    column->addLayout(buttons);

    // Whoever focuses the form focuses the name field: the user types at once.
    setFocusProxy(nameField_);
    // Tab goes from the name to Cancel, Add Group and last the emoji, although the emoji sits
    // above the name.
    setTabOrder(nameField_, cancel_);
    setTabOrder(cancel_, add_);
    setTabOrder(add_, emojiButton_);
    connect(nameField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        form_.name = text;
        add_->setEnabled(form_.canAdd());
    });
    connect(cancel_, &QAbstractButton::clicked, this, &AddGroupSheet::cancel);
    connect(add_, &QAbstractButton::clicked, this, &AddGroupSheet::addGroup);
}

bool AddGroupSheet::focused() const {
    return nameField_->hasFocus();
}

void AddGroupSheet::addGroup() {
    // Return and direct callers get here without the button's enabled state in the way, so the
    // name is tested again.
    if (!form_.canAdd()) {
        return;
    }
    // Either call may close the host and delete this form: keep what runs next.
    const AddAction onAdd = onAdd_;
    const std::function<void()> dismiss = dismiss_;
    const AppGroup group = form_.build();
    if (onAdd) {
        onAdd(group);
    }
    // This comes last because showSheet's group callback must have stored Accepted before the
    // dialog closes with its stored result.
    if (dismiss) {
        dismiss();
    }
}

void AddGroupSheet::cancel() {
    // Called through a copy, since closing the host may destroy this form, and dismiss_ with it,
    // during the call.
    const std::function<void()> dismiss = dismiss_;
    if (dismiss) {
        dismiss();
    }
}

// Receives the keys that the focused child left unhandled. Keypad Enter arrives with
// KeypadModifier and still counts as plain; Shift+Return does not and goes on to the base class.
void AddGroupSheet::keyPressEvent(QKeyEvent* event) {
    // The keys a dialog gives its default and cancel buttons, so both hosts answer alike.
    const bool plain = event->modifiers() == Qt::NoModifier ||
                       (event->key() == Qt::Key_Enter && event->modifiers() == Qt::KeypadModifier);
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // A blank name makes Return do nothing, as the disabled button would.
        event->accept();
        addGroup();
        return;
    }
    if (event->matches(QKeySequence::Cancel)) {
        // The key stops here, so an enclosing dialog does not answer Escape a second time.
        event->accept();
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AddGroupSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    nameField_->setFocus(Qt::OtherFocusReason);
}

QWidget* AddGroupSheet::inPopover(AddAction onAdd, std::function<void()> dismiss) {
    // The form has no parent yet, so the caller must give it one or delete it.
    return new AddGroupSheet(std::move(onAdd), std::move(dismiss));
}

QDialog* AddGroupSheet::showSheet(QWidget* window, AddAction onAdd,
                                  std::function<void()> onDismiss) {
    auto* dialog = new QDialog(window);
    dialog->setWindowTitle(QStringLiteral("New Group"));
    dialog->setWindowModality(Qt::WindowModal);
    // onAdd may destroy the window and the dialog with it; the guard then reads null and the
    // remaining steps are skipped.
    QPointer<QDialog> guard(dialog);
    auto* sheet = new AddGroupSheet(
        [guard, onAdd = std::move(onAdd)](const AppGroup& group) {
            if (onAdd) {
                onAdd(group);
            }
            if (guard) {
                guard->setResult(QDialog::Accepted);
            }
        },
        [guard] {
            if (guard) {
                // A dialog's result starts as Rejected, so Cancel closes with that, and an add
                // closes with the Accepted stored just before.
                guard->done(guard->result());
            }
        },
        {}, dialog);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(sheet);
    // finished is also emitted when the window frame closes the dialog, so onDismiss does not
    // depend on the form's buttons. Deletion is deferred because the dialog is still emitting this
    // signal.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, onDismiss = std::move(onDismiss)] {
                         if (onDismiss) {
                             onDismiss();
                         }
                         dialog->deleteLater();
                     });
    // open() does not block. The returned pointer is good only until the dialog has closed and
    // been deleted.
    dialog->open();
    return dialog;
}

}  // namespace pellora
