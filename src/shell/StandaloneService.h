#pragma once

#include <memory>

namespace pellora {

struct AppGroup;
class ServiceContext;

// What the views ask of the standalone copies of groups. The views cannot reach the builder
// (it sits above them), so the program installs a form that forwards to it; the plain form,
// for tests and tools, does nothing.
class StandaloneService {
public:
    virtual ~StandaloneService() = default;

    // Builds and installs the group's standalone copy and, with `launch`, starts it. Failures
    // are reported by the builder itself.
    virtual void detach(const AppGroup& group, bool launch);
    // Whether a copy of the group runs. Main thread.
    virtual bool isAgentRunning(const AppGroup& group) const;
    // Force-quits every running copy of the group, without waiting for them to end.
    virtual void forceTerminateAgent(const AppGroup& group);
    // Deletes the group's installed copy and its desktop entry, when the bundle at its place is
    // the group's own; anything else there is left alone. Failures are ignored.
    virtual void removeAgentBundle(const AppGroup& group);
    // Sets the group's standalone flag in the store, which saves it; a group no longer in the
    // store changes nothing.
    virtual void setStandalone(const AppGroup& group, bool standalone);
    // Redraws the icon of the group's installed copy when that copy is not running; the work
    // may finish after the call returns. Failures are reported by the maintenance itself.
    virtual void refreshIcon(const AppGroup& group);
    // Builds the copies that are missing or made by another version of the program.
    virtual void refreshStaleAgents();

    static StandaloneService& shared();
    static std::unique_ptr<StandaloneService> create(ServiceContext& context);
};

}  // namespace pellora
