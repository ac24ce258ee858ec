#pragma once

#include "store/AppGroup.h"

#include <QSizeF>

#include <functional>
#include <optional>

class QWidget;

namespace pellora {

// What the delegate needs of the floating panel controller: its window, made before the first
// show, the show, the resize, and, in an agent, the group it offers and the content it shows.
class PanelControl {
public:
    using GroupProvider = std::function<std::optional<AppGroup>()>;

    virtual ~PanelControl() = default;

    // The panel's window, made on first use with the controller's own content.
    virtual QWidget* window() = 0;
    virtual void show() = 0;
    virtual void setDesiredSize(const QSizeF& size) = 0;
    virtual void setGroupProvider(GroupProvider provider) = 0;
    // Replaces the window's content with `content`, which the window then owns.
    virtual void setContent(QWidget* content) = 0;
};

}  // namespace pellora
