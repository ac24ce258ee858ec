#pragma once

#include "platform/ApplicationService.h"

#include <QStringList>

namespace pellora::test {

// A session bus of one: the name is owned or taken as the test says; claims and forwards are
// journaled ("claim <name>", "activate <name>", "action <name> <action>"), and the handlers of
// a claim are kept for the test to call as a peer would.
class FakeApplicationService : public platform::ApplicationService {
public:
    Claim claim(const QString& busName, Handlers handlers) override {
        calls.append(QStringLiteral("claim ") + busName);
        if (answer == Claim::owned) {
            served = std::move(handlers);
        }
        return answer;
    }
    bool forwardActivate(const QString& busName, const QVariantMap& platformData) override {
        calls.append(QStringLiteral("activate ") + busName);
        lastPlatformData = platformData;
        return delivers;
    }
    bool forwardActivateAction(const QString& busName, const QString& action,
                               const QVariantList& parameter,
                               const QVariantMap& platformData) override {
        calls.append(QStringLiteral("action %1 %2").arg(busName, action));
        lastParameter = parameter;
        lastPlatformData = platformData;
        return delivers;
    }

    Claim answer = Claim::owned;
    bool delivers = true;
    Handlers served;
    QStringList calls;
    QVariantList lastParameter;
    QVariantMap lastPlatformData;
};

}  // namespace pellora::test
