/*
 * Fills a standalone copy's panel with StandaloneGroupView: a new widget per call, sized from the
 * group and shared popup settings.
 */
#include "app/LiveAgentPanelContent.h"

#include "standalone/StandaloneGroupView.h"
#include "store/PopupSettings.h"

namespace pellora {

QWidget* LiveAgentPanelContent::makeView(const AppGroup& group) {
    return new StandaloneGroupView(group);
}

QSizeF LiveAgentPanelContent::desiredSize(const AppGroup& group) {
    return StandaloneGroupView::desiredSize(group, PopupSettings::shared());
}

}  // namespace pellora
