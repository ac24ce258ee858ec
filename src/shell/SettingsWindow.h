#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QApplication;

namespace pellora {

class ServiceContext;

// Where the settings window makes itself known, so that finding it never depends on titles.
class SettingsWindowRegistry {
public:
    // Makes a new settings window (parentless, deleted on close); it registers itself or is
    // registered by showOrRaise.
    using WindowFactory = std::function<QWidget*()>;

    void setWindow(QWidget* window) { window_ = window; }
    QWidget* window() const { return window_.data(); }
    void setWindowFactory(WindowFactory factory) { factory_ = std::move(factory); }

    // Closes the panel, then shows, raises and activates the one settings window, made by the
    // factory when there is none. Returns it, or null without a window and a factory. Main thread.
    QWidget* showOrRaise();

    static SettingsWindowRegistry& shared();
    static std::unique_ptr<SettingsWindowRegistry> create(ServiceContext& context);

private:
    QPointer<QWidget> window_;
    WindowFactory factory_;
};

// The program's settings window: the registered one; when none is registered, the first of
// `windows` whose title equals the localized "Settings" or contains "Settings" in any letter case
// (both tests on each window before the next).
QWidget* settingsWindow(const QList<QWidget*>& windows);

// The same over the application's top-level windows, in the order they were created.
QWidget* settingsWindow(QApplication* application);

}  // namespace pellora
