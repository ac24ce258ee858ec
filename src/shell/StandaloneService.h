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

    static StandaloneService& shared();
    static std::unique_ptr<StandaloneService> create(ServiceContext& context);
};

}  // namespace pellora
