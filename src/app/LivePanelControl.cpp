/*
 * Wraps a floating panel controller in the interface the delegate uses. The factory picks the
 * controller by the kind of process, and the other calls pass to it or to its window.
 */
#include "app/LivePanelControl.h"

#include "panel/MainPanel.h"
#include "panel/PelloraPanel.h"
#include "panel/QtPanelWindow.h"
#include "platform/Bundle.h"
#include "standalone/StandaloneGroupView.h"

#include <QWidget>

namespace pellora {

LivePanelControl::LivePanelControl(std::unique_ptr<FloatingPanelController> controller)
    : controller_(std::move(controller)) {}

// Defined here because the header only forward-declares the controller, and unique_ptr needs the
// complete type to delete it.
LivePanelControl::~LivePanelControl() = default;

std::unique_ptr<PanelControl> LivePanelControl::make() {
    if (platform::isAgentProcess()) {
        // The agent's card replaces this placeholder once its group is read.
        return std::make_unique<LivePanelControl>(
            makePanel([] { return std::make_unique<QWidget>(); }));
    }
    return std::make_unique<LivePanelControl>(makeMainPanel());
}

QWidget* LivePanelControl::window() {
    // The cast is unchecked, so each controller given to this class must use a QtPanelWindow.
    return &static_cast<QtPanelWindow&>(controller_->window()).panel();
}

void LivePanelControl::show() {
    controller_->show();
}

void LivePanelControl::setDesiredSize(const QSizeF& size) {
    controller_->setDesiredSize(size);
}

void LivePanelControl::setGroupProvider(GroupProvider provider) {
    controller_->setGroupProvider(std::move(provider));
}

void LivePanelControl::setContent(QWidget* content) {
    controller_->window().setContent(std::unique_ptr<QWidget>(content));
    // The cast gives null for content of another class.
    followCompositing(*controller_, qobject_cast<StandaloneGroupView*>(content));
}

}  // namespace pellora
