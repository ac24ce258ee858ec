/*
 * Claims nine hot keys during construction, sorts their digits into registered and conflicted, and
 * turns a press into two notifications. A press travels from the centre's signal through
 * handlePress, which queues a main-thread turn, to postShortcut, which posts them. The object
 * holds references to its three services, so they must outlive it.
 */
#include "shell/GlobalHotkeyManager.h"

#include "platform/Dispatch.h"
#include "platform/HotKeyCenter.h"
#include "platform/NotificationCenter.h"
#include "platform/ServiceContext.h"
#include "store/Notifications.h"

#include <QVariantMap>

#include <X11/keysym.h>

namespace pellora {

GlobalHotkeyManager::GlobalHotkeyManager(platform::HotKeyCenter& hotKeys,
                                         platform::Dispatch& dispatch,
                                         platform::NotificationCenter& notifications)
    : hotKeys_(hotKeys), dispatch_(dispatch), notifications_(notifications) {
    // Connected before the keys are registered, so no press can come without a handler.
    connect(&hotKeys_, &platform::HotKeyCenter::pressed, this, &GlobalHotkeyManager::handlePress);
    registerHotKeys();
}

// Once per process: a digit taken now stays taken, nothing asks again.
void GlobalHotkeyManager::registerHotKeys() {
    QSet<int> conflicts;
    for (int digit = 1; digit <= 9; ++digit) {
        // The keysyms of the digits are consecutive, so digit 3 gives XK_3. The digit is also the
        // id of the hot key, and handlePress reads the number it receives as that digit.
        const auto keysym = static_cast<std::uint32_t>(XK_0 + digit);
        if (hotKeys_.registerHotKey(digit, keysym,
                                    platform::HotKeyCenter::Alt | platform::HotKeyCenter::Shift)) {
            registeredDigits_.append(digit);
        } else {
            conflicts.insert(digit);
        }
    }
    conflictedDigits_ = conflicts;
    Q_EMIT conflictedDigitsChanged();
}

// The press handler returns at once; the panel work runs on a later turn.
void GlobalHotkeyManager::handlePress(int digit) {
    if (!registeredDigits_.contains(digit)) {
        return;
    }
    dispatch_.mainAsync([this, digit] { postShortcut(digit); }, this);
}

void GlobalHotkeyManager::postShortcut(int digit) {
    notifications_.post(showPanelNotification);
    // Goes out after the request to show the panel, and carries the digit itself, 1 to 9, not a
    // zero-based index.
    notifications_.post(selectGroupShortcutNotification,
                        QVariantMap{{notificationKeys::digit, digit}});
}

GlobalHotkeyManager& GlobalHotkeyManager::shared() {
    return ServiceContext::current().get<GlobalHotkeyManager>();
}

std::unique_ptr<GlobalHotkeyManager> GlobalHotkeyManager::create(ServiceContext& context) {
    return std::make_unique<GlobalHotkeyManager>(context.get<platform::HotKeyCenter>(),
                                                 context.get<platform::Dispatch>(),
                                                 context.get<platform::NotificationCenter>());
}

}  // namespace pellora
