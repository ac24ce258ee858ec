#pragma once

#include <QString>

#include <memory>

namespace pellora {

class Alerts;
class ServiceContext;

// Tells the user that a group could not be made a standalone app, with the failure report.
// Main thread.
class StandaloneFailureAlert {
public:
    virtual ~StandaloneFailureAlert() = default;
    virtual void show(const QString& groupName, const QString& report) = 0;

    static StandaloneFailureAlert& shared();
    static std::unique_ptr<StandaloneFailureAlert> create(ServiceContext& context);
};

// The alert as a modal warning: "OK", or "Copy Details", which puts the report on the clipboard.
class ModalStandaloneFailureAlert : public StandaloneFailureAlert {
public:
    explicit ModalStandaloneFailureAlert(Alerts& alerts) : alerts_(alerts) {}

    static QString message(const QString& groupName);
    static QString informativeText(const QString& report);

    void show(const QString& groupName, const QString& report) override;

private:
    Alerts& alerts_;
};

}  // namespace pellora
