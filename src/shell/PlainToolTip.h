#pragma once

#include <QString>

class QWidget;

namespace pellora {

// A tool tip that shows `text` exactly as written: Qt guesses whether a tool tip is markup, so
// a group named "<img src=…>" would otherwise be rendered, and load what it names.
QString plainToolTip(const QString& text);
void setPlainToolTip(QWidget* widget, const QString& text);

}  // namespace pellora
