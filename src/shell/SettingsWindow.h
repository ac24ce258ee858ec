#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QApplication;

namespace pellora {

class ServiceContext;

// Where the settings window makes itself known, so that finding it never depends on titles.
class SettingsWindowRegistry {
public:
    void setWindow(QWidget* window) { window_ = window; }
    QWidget* window() const { return window_.data(); }

    static SettingsWindowRegistry& shared();
    static std::unique_ptr<SettingsWindowRegistry> create(ServiceContext& context);

private:
    QPointer<QWidget> window_;
};

// The program's settings window: the registered one; when none is registered, the first of
// `windows` whose title equals the localized "Settings" or contains "Settings" in any letter case
// (both tests on each window before the next).
QWidget* settingsWindow(const QList<QWidget*>& windows);

// The same over the application's top-level windows, in the order they were created.
QWidget* settingsWindow(QApplication* application);

}  // namespace pellora
