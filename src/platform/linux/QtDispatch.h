#pragma once

#include "platform/Dispatch.h"

namespace pellora::platform {

// Dispatch on Qt's event loop: queued calls and single-shot timers on the main thread, and
// QThreadPool's global pool for background work.
class QtDispatch : public Dispatch {
public:
    void mainAsync(Task task, QObject* context = nullptr) override;
    ScheduledWorkHandle mainAfter(double seconds, Task task, QObject* context = nullptr) override;
    ScheduledWorkHandle mainAfterCoarse(double seconds, Task task,
                                        QObject* context = nullptr) override;
    void global(Task work, Task completion = {}, QObject* context = nullptr) override;
};

}  // namespace pellora::platform
