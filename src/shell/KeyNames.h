#pragma once

#include <QString>
#include <Qt>

namespace pellora::KeyNames {

// The keys as a Linux desktop names them: Command is Ctrl, Option is Alt.
QString command();
QString option();
QString shift();

// Modifiers and a key as one label, modifiers in the order Ctrl, Alt, Shift: "Ctrl+1",
// "Alt+Shift+9"; with an empty key only the modifiers ("Ctrl").
QString combination(Qt::KeyboardModifiers modifiers, const QString& key = {});

// A text written with the Mac key glyphs, with each run of glyphs spelled out: "⌘1" becomes
// "Ctrl+1", "⌥⇧3" "Alt+Shift+3", "⌘ + Click" "Ctrl + Click"; other text is left as it is.
QString adapt(const QString& text);

}  // namespace pellora::KeyNames
