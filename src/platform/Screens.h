#pragma once

#include "platform/ScreenCoordinates.h"
#include "platform/ScreenRect.h"

#include <QObject>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace pellora {
class ServiceContext;
}

namespace pellora::platform {

// The screens of the desktop and the pointer, in y-up points (see ScreenCoordinates). Main
// thread only.
class Screens : public QObject {
    Q_OBJECT
public:
    struct Screen {
        QString name;  // the same screen keeps it while it is connected
        ScreenRect frame;
        // The frame less what panels, docks and taskbars reserve along its edges.
        ScreenRect visibleFrame;

        bool operator==(const Screen&) const = default;
    };

    ~Screens() override = default;

    // The primary screen first, then the others; empty when the system reports none.
    virtual std::vector<Screen> screens() = 0;
    // The screen that holds the active window, else the primary; nothing when there is none.
    virtual std::optional<Screen> mainScreen() {
        std::vector<Screen> all = screens();
        return all.empty() ? std::nullopt : std::optional<Screen>(all.front());
    }
    // Where the pointer is, in the pixel it is over.
    virtual QPointF pointer() = 0;
    // The conversion the frames above were made with, for placing a window at one of them.
    virtual ScreenCoordinates coordinates() = 0;

    static Screens& shared();
    static std::unique_ptr<Screens> create(ServiceContext& context);

Q_SIGNALS:
    // A screen came or went, or a frame or visible frame may have changed.
    void changed();
};

}  // namespace pellora::platform
