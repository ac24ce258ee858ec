#pragma once

#include <memory>

namespace pellora {

class ServiceContext;

// Tells the user, without waiting for an answer, that the windows of other applications cannot
// be driven in this session. Linux has no trust to grant, so this stands where the system's
// accessibility prompt would be.
class AccessibilityNotice {
public:
    virtual ~AccessibilityNotice() = default;
    virtual void show() = 0;

    static AccessibilityNotice& shared();
    static std::unique_ptr<AccessibilityNotice> create(ServiceContext& context);
};

// The notice as a message box that does not block.
class MessageBoxAccessibilityNotice : public AccessibilityNotice {
public:
    static const char* const title;
    static const char* const text;

    void show() override;
};

}  // namespace pellora
