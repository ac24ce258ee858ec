#pragma once

#include "store/PopupAnchor.h"
#include "store/PopupOptions.h"

#include <QObject>
#include <QSizeF>

#include <cstdint>
#include <memory>
#include <optional>

namespace pellora {
class ServiceContext;
struct AppGroup;

namespace platform {
class UserDefaults;
class UserDefaultsCenter;
}  // namespace platform

// The global popup preferences of the shared suite, re-read whenever defaults
// change in this process, and the size of the panel's grid for a number of
// tiles.
class PopupSettings : public QObject {
    Q_OBJECT
public:
    PopupSettings(platform::UserDefaults& suite, platform::UserDefaultsCenter& defaultsCenter,
                  QObject* parent = nullptr);

    static PopupSettings& shared();
    static std::unique_ptr<PopupSettings> create(ServiceContext& context);

    std::int64_t columns() const { return columns_; }
    std::int64_t maxRows() const { return maxRows_; }
    bool showsTitles() const { return showsTitles_; }
    PopupAnchor anchor() const { return anchor_; }
    bool showsMostUsed() const { return showsMostUsed_; }

    // Reads the suite again; announces `changed` once when anything differs.
    void reload();

    // A group's overrides as they are (unclamped), else the global values. No
    // group: globals.
    PopupOptions effectiveOptions(const AppGroup* group) const;

    // The grid's size in points for `itemCount` tiles; nothing when `columns` is
    // 0 or less. Exact for every argument: no intermediate step can overflow.
    static std::optional<QSizeF> panelSize(std::int64_t itemCount, std::int64_t columns,
                                           std::int64_t maxRows, bool showsTitles);

Q_SIGNALS:
    // After a reload that changed something, with every field already assigned.
    void changed();

private:
    platform::UserDefaults& suite_;
    std::int64_t columns_ = 0;
    std::int64_t maxRows_ = 0;
    bool showsTitles_ = true;
    PopupAnchor anchor_ = PopupAnchor::dockCenter;
    bool showsMostUsed_ = true;
};

}  // namespace pellora
