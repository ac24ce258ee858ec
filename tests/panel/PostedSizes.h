/*
 * Collects the sizes that panel size notices carry, so a test can compare them as one list.
 */
#pragma once

#include "platform/NotificationCenter.h"
#include "store/Notifications.h"

#include <QList>
#include <QSizeF>

namespace pellora::test {

// Every desired panel size posted while it lives, in order.
class PostedSizes {
public:
    PostedSizes()
        : token_(platform::NotificationCenter::shared().addObserver(
              panelDesiredSizeChangedNotification, [this](const platform::Notification& notice) {
                  sizes.append(notice.userInfo.value(notificationKeys::size).toSizeF());
              })) {}
    // The callback captured this, so it must be off before the object goes; a copy would remove it
    // a second time.
    ~PostedSizes() { platform::NotificationCenter::shared().removeObserver(token_); }
    PostedSizes(const PostedSizes&) = delete;
    PostedSizes& operator=(const PostedSizes&) = delete;

    QList<QSizeF> sizes;

private:
    platform::NotificationCenter::Token token_;
};

}  // namespace pellora::test
