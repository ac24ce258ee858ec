/*
 * Gives tests of the panel content a way to change the popup settings and post notifications, with
 * the posted panel sizes recorded on top of the sidebar's store.
 */
#pragma once

#include "PostedSizes.h"
#include "SidebarFixture.h"
#include "panel/PanelContentModel.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "store/Notifications.h"
#include "store/PopupSettings.h"
#include "store/SharedDefaults.h"

#include <QList>
#include <QSizeF>

#include <memory>

namespace pellora::test {

// The sidebar's store and fakes, with every size the panel content posts recorded.
class PanelContentFixture : public SidebarFixture {
protected:
    PopupSettings& popup() { return PopupSettings::shared(); }
    // Writes all three settings and reloads once, so they take effect together. Arguments left out
    // are written as true, which also resets what an earlier call switched off.
    void setPopup(std::int64_t columns, bool showsTitles = true, bool showsMostUsed = true) {
        platform::UserDefaults& suite = sharedDefaults();
        suite.set(keys::popupColumns, platform::PropertyList(columns));
        suite.set(keys::popupShowsTitles, platform::PropertyList(showsTitles));
        suite.set(keys::popupShowsMostUsed, platform::PropertyList(showsMostUsed));
        popup().reload();
    }
    void setShowsMostUsed(bool shows) {
        sharedDefaults().set(keys::popupShowsMostUsed, platform::PropertyList(shows));
        // Setting the default alone is not enough here; the shared settings are told to read it
        // again.
        popup().reload();
    }

    static void post(const QString& name, const QVariantMap& userInfo) {
        platform::NotificationCenter::shared().post(name, userInfo);
    }

    PostedSizes recorded;
    // A shorter name for the recorded list. It is bound to recorded and so has to be declared
    // after it.
    QList<QSizeF>& posts = recorded.sizes;
};

}  // namespace pellora::test
