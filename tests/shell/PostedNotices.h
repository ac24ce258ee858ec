#pragma once

#include "platform/NotificationCenter.h"
#include "store/Notifications.h"

#include <QStringList>
#include <QUuid>

#include <gtest/gtest.h>

namespace pellora::test {

// Records the panel, digit and group notices as they are posted: "Pellora.showPanel", then
// "Pellora.selectGroupShortcut 3" or "Pellora.selectGroupByID <id>". A digit must travel as an
// int, an id as a QUuid.
class PostedNotices {
public:
    explicit PostedNotices(platform::NotificationCenter& center) {
        for (const QString& name :
             {QString(showPanelNotification), QString(selectGroupShortcutNotification),
              QString(selectGroupByIDNotification)}) {
            center.addObserver(name, [this](const platform::Notification& notice) {
                QString entry = notice.name;
                if (notice.userInfo.contains(notificationKeys::digit)) {
                    const QVariant digit = notice.userInfo.value(notificationKeys::digit);
                    EXPECT_EQ(digit.typeId(), QMetaType::Int);
                    entry += QStringLiteral(" ") + QString::number(digit.toInt());
                }
                if (notice.userInfo.contains(notificationKeys::id)) {
                    const QVariant id = notice.userInfo.value(notificationKeys::id);
                    EXPECT_EQ(id.typeId(), QMetaType::QUuid);
                    entry += QStringLiteral(" ") + id.toUuid().toString(QUuid::WithoutBraces);
                }
                entries.append(entry);
            });
        }
    }

    QStringList entries;
};

}  // namespace pellora::test
