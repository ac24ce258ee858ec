#include "shell/PlainToolTip.h"

#include <QTextDocument>
#include <QWidget>

namespace pellora {

QString plainToolTip(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    // Markup that only holds the escaped text, so Qt takes it as markup and shows the text.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

void setPlainToolTip(QWidget* widget, const QString& text) {
    widget->setToolTip(plainToolTip(text));
}

}  // namespace pellora
