/*
 * Tells whether the active modal widget blocks `window`: an application-modal one blocks every
 * other window, any other only the windows found along its chain of parents.
 */
#include "settings/ModalBlocking.h"

#include <QApplication>
#include <QWidget>

namespace pellora {

bool blockedByModal(const QWidget* window) {
    const QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == window) {
        return false;
    }
    if (modal->windowModality() == Qt::ApplicationModal) {
        return true;
    }
    for (const QWidget* owner = modal->parentWidget(); owner; owner = owner->parentWidget()) {
        if (owner->window() == window) {
            return true;
        }
    }
    return false;
}

}  // namespace pellora
