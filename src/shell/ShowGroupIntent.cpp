#include "shell/ShowGroupIntent.h"

#include "platform/NotificationCenter.h"
#include "store/Notifications.h"

#include <QVariantMap>

namespace pellora {

// Bringing the program forward is the panel's part: it activates itself when it shows, with the
// user time of the request.
IntentResult ShowGroupIntent::perform() const {
    return IntentResult::onResolvedGroup(group, [](const AppGroup& live) {
        platform::NotificationCenter& notifications = platform::NotificationCenter::shared();
        notifications.post(showPanelNotification);
        notifications.post(selectGroupByIDNotification,
                           QVariantMap{{notificationKeys::id, QVariant::fromValue(live.id)}});
        return IntentResult::done();
    });
}

}  // namespace pellora
