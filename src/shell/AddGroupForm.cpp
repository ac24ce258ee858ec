#include "shell/AddGroupForm.h"

namespace pellora {

QString AddGroupForm::trimWhitespaceAndNewlines(const QString& text) {
    // QChar::isSpace is the Unicode White_Space set: the Z categories, tab to carriage return,
    // and U+0085.
    return text.trimmed();
}

bool AddGroupForm::canAdd() const {
    return !trimWhitespaceAndNewlines(name).isEmpty();
}

AppGroup AddGroupForm::build() const {
    return AppGroup::created(trimWhitespaceAndNewlines(name), emoji);
}

}  // namespace pellora
