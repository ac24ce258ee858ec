#pragma once

#include "platform/NotificationCenter.h"
#include "store/Notifications.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace pellora::test {

// Records the panel and digit notices as they are posted: "Pellora.showPanel", then
// "Pellora.selectGroupShortcut 3". A digit must travel as an int.
class PostedNotices {
public:
    explicit PostedNotices(platform::NotificationCenter& center) {
        for (const QString& name :
             {QString(showPanelNotification), QString(selectGroupShortcutNotification)}) {
            center.addObserver(name, [this](const platform::Notification& notice) {
                QString entry = notice.name;
                if (notice.userInfo.contains(notificationKeys::digit)) {
                    const QVariant digit = notice.userInfo.value(notificationKeys::digit);
                    EXPECT_EQ(digit.typeId(), QMetaType::Int);
                    entry += QStringLiteral(" ") + QString::number(digit.toInt());
                }
                entries.append(entry);
            });
        }
    }

    QStringList entries;
};

}  // namespace pellora::test
