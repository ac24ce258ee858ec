#pragma once

#include "app/PanelControl.h"

#include <memory>

namespace pellora {

class FloatingPanelController;

// The delegate's panel: the floating panel controller over the real window. The main program's
// shows the groups; an agent's gets its card through setContent.
class LivePanelControl : public PanelControl {
public:
    explicit LivePanelControl(std::unique_ptr<FloatingPanelController> controller);
    ~LivePanelControl() override;

    // The panel of this process: the main program's or an agent's.
    static std::unique_ptr<PanelControl> make();

    QWidget* window() override;
    void show() override;
    void setDesiredSize(const QSizeF& size) override;
    void setGroupProvider(GroupProvider provider) override;
    void setContent(QWidget* content) override;

private:
    std::unique_ptr<FloatingPanelController> controller_;
};

}  // namespace pellora
