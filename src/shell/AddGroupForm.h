#pragma once

#include "store/AppGroup.h"

#include <QString>

namespace pellora {

// What the new-group form holds while the user fills it in, and the group it makes.
struct AddGroupForm {
    // Both places that offer the form start it empty with this emoji.
    static QString defaultEmoji() { return QStringLiteral("📁"); }

    QString name;
    QString emoji = defaultEmoji();

    // Removes white space and line breaks at both ends, every Unicode kind of them (the
    // ideographic space, no-break spaces, line and paragraph separators); inner ones stay.
    static QString trimWhitespaceAndNewlines(const QString& text);

    // A name of blanks alone makes no group; the emoji plays no part.
    bool canAdd() const;
    // A fresh group under the trimmed name with the emoji as picked, everything else as a new
    // group starts.
    AppGroup build() const;
};

}  // namespace pellora
