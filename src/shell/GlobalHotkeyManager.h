#pragma once

#include <QObject>
#include <QSet>

#include <memory>

namespace pellora {

class ServiceContext;

namespace platform {
class Dispatch;
class HotKeyCenter;
class NotificationCenter;
}  // namespace platform

// Alt+Shift+1 to 9, held for the life of the process: a press shows the panel and selects the
// group of that digit. Publishes the digits some other client held first. Main thread only.
class GlobalHotkeyManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QSet<int> conflictedDigits READ conflictedDigits NOTIFY conflictedDigitsChanged)
public:
    // Registers the nine keys at once.
    GlobalHotkeyManager(platform::HotKeyCenter& hotKeys, platform::Dispatch& dispatch,
                        platform::NotificationCenter& notifications);

    static GlobalHotkeyManager& shared();
    static std::unique_ptr<GlobalHotkeyManager> create(ServiceContext& context);

    const QSet<int>& conflictedDigits() const { return conflictedDigits_; }
    // The digits whose registration succeeded, in registration order.
    const QList<int>& registeredDigits() const { return registeredDigits_; }

Q_SIGNALS:
    void conflictedDigitsChanged();

private:
    void registerHotKeys();
    void handlePress(int digit);
    void postShortcut(int digit);

    platform::HotKeyCenter& hotKeys_;
    platform::Dispatch& dispatch_;
    platform::NotificationCenter& notifications_;
    QSet<int> conflictedDigits_;
    QList<int> registeredDigits_;
};

}  // namespace pellora
