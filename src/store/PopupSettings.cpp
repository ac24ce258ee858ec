/*
 * Keeps a copy of the global popup settings and works out panel sizes from them. reload() reads
 * the stored values at construction and on each didChange, and emits changed() only when one of
 * the copies differs. effectiveOptions() lays a group's overrides over these copies, while
 * panelSize() is plain arithmetic on its arguments.
 */
#include "store/PopupSettings.h"

#include "platform/ServiceContext.h"
#include "platform/UserDefaults.h"
#include "store/AppGroup.h"
#include "store/SharedDefaults.h"

namespace pellora {

namespace {

// Tiles are 84 points wide with 8 between columns; 103 tall with a title line
// (81 without) with 18 between rows; 32 points of margin in each direction.
constexpr int tileWidth = 84;
constexpr int columnGap = 8;
constexpr int tileHeightWithTitle = 103;
constexpr int tileHeightWithoutTitle = 81;
constexpr int rowGap = 18;
constexpr int margin = 32;

}  // namespace

PopupSettings::PopupSettings(platform::UserDefaults& suite,
                             platform::UserDefaultsCenter& defaultsCenter, QObject* parent)
    : QObject(parent), suite_(suite) {
    // Registered before the first reload(), which reads both keys. suite_ is a reference, so the
    // defaults object must outlive this one.
    suite_.registerDefaults({{keys::popupShowsTitles, platform::PropertyList(true)},
                             {keys::popupShowsMostUsed, platform::PropertyList(true)}});
    reload();
    connect(&defaultsCenter, &platform::UserDefaultsCenter::didChange, this,
            &PopupSettings::reload);
}

PopupSettings& PopupSettings::shared() {
    return ServiceContext::current().get<PopupSettings>();
}

std::unique_ptr<PopupSettings> PopupSettings::create(ServiceContext& context) {
    return std::make_unique<PopupSettings>(context.get<SharedDefaults>().defaults(),
                                           context.get<platform::UserDefaultsCenter>());
}

void PopupSettings::reload() {
    // Negative values become 0, so a change from 0 to -3 counts as no change.
    const std::int64_t columns = std::max<std::int64_t>(suite_.integer(keys::popupColumns), 0);
    const std::int64_t maxRows = std::max<std::int64_t>(suite_.integer(keys::popupMaxRows), 0);
    const bool showsTitles = suite_.boolean(keys::popupShowsTitles);
    // Anything but the exact string dockIcon means dockCenter.
    const PopupAnchor anchor = suite_.string(keys::popupAnchor) == QLatin1String("dockIcon")
                                   ? PopupAnchor::dockIcon
                                   : PopupAnchor::dockCenter;
    const bool showsMostUsed = suite_.boolean(keys::popupShowsMostUsed);

    const bool differs = columns != columns_ || maxRows != maxRows_ ||
                         showsTitles != showsTitles_ || anchor != anchor_ ||
                         showsMostUsed != showsMostUsed_;
    if (!differs) {
        return;
    }
    // All the fields are updated before the signal, so a slot that reads the settings sees the new
    // set.
    columns_ = columns;
    maxRows_ = maxRows;
    showsTitles_ = showsTitles;
    anchor_ = anchor;
    showsMostUsed_ = showsMostUsed;
    Q_EMIT changed();
}

PopupOptions PopupSettings::effectiveOptions(const AppGroup* group) const {
    PopupOptions options{columns_, maxRows_, showsTitles_, anchor_};
    if (!group) {
        return options;
    }
    // An override wins whenever it is present, even 0: a group with 0 columns sizes itself though
    // the global setting is 4. Overrides are not clamped here.
    options.columns = group->popupColumns.value_or(options.columns);
    options.maxRows = group->popupMaxRows.value_or(options.maxRows);
    options.showsTitles = group->popupShowsTitles.value_or(options.showsTitles);
    options.anchor = group->popupAnchor.value_or(options.anchor);
    return options;
}

std::optional<QSizeF> PopupSettings::panelSize(std::int64_t itemCount, std::int64_t columns,
                                               std::int64_t maxRows, bool showsTitles) {
    // Without a fixed column count there is no size to compute, and the division below needs a
    // divisor above zero.
    if (columns <= 0) {
        return std::nullopt;
    }
    // 128-bit steps hold every product and sum of 64-bit arguments exactly.
    using Wide = __int128;
    // An empty group is still measured as one tile.
    const std::int64_t count = itemCount >= 1 ? itemCount : 1;
    // Seven items in three columns give 6 / 3 + 1 = 3 rows, and six give 5 / 3 + 1 = 2.
    Wide rows = (Wide(count) - 1) / columns + 1;  // the ceiling of count / columns
    if (maxRows > 0 && rows > maxRows) {
        rows = maxRows;
    }
    const Wide tileHeight = showsTitles ? tileHeightWithTitle : tileHeightWithoutTitle;
    // There is one gap fewer than there are tiles. Three columns and three titled rows come to 252
    // + 16 + 32 = 300 wide and 309 + 36 + 32 = 377 tall.
    const Wide width = Wide(tileWidth) * columns + Wide(columnGap) * (columns - 1) + margin;
    const Wide height = tileHeight * rows + Wide(rowGap) * (rows - 1) + margin;
    return QSizeF(static_cast<double>(width), static_cast<double>(height));
}

}  // namespace pellora
