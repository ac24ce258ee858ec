/*
 * Translates between a group's draft and what the header's controls show: option lists and their
 * indexes, the tile colour, the app names setting and the texts around Apply. Static functions
 * hold the rules and work on plain values; the members apply them to the editor's current draft.
 * Writes go through edit, which changes a copy and sets it back whole. An empty optional in the
 * draft means that the group has no value of its own.
 */
#include "settings/GroupIdentityHeaderModel.h"

#include "platform/UserDefaults.h"
#include "settings/AppListViewModel.h"
#include "store/HexColor.h"
#include "store/SharedDefaults.h"

namespace pellora {

namespace {

const QString standardTileColor = QStringLiteral("#C7C7C7");

}  // namespace

// Auto is stored as 0 and Global as no value, so the two stay distinct. For 2 to 4 the list is
// Global, Auto, 2, 3, 4, and index 3 stands for the count 3. With `last` below `first` only the
// two named options remain.
QList<CountOption> GroupIdentityHeaderModel::countOptions(std::int64_t first, std::int64_t last) {
    QList<CountOption> options{{QStringLiteral("Global"), std::nullopt},
                               {QStringLiteral("Auto"), 0}};
    for (std::int64_t count = first; count <= last; ++count) {
        options.append({QString::number(count), count});
    }
    return options;
}

QList<PositionOption> GroupIdentityHeaderModel::positionOptions() {
    return {{QStringLiteral("Global"), std::nullopt},
            {QStringLiteral("Dock Center"), PopupAnchor::dockCenter},
            {QStringLiteral("Above Icon"), PopupAnchor::dockIcon}};
}

QColor GroupIdentityHeaderModel::tileColorShown(const DraftAppearance& draft) {
    // Text that does not parse as a colour is shown like an unset one, and the draft keeps it.
    if (draft.iconColor) {
        if (const std::optional<QColor> color = colorFromHex(*draft.iconColor)) {
            return *color;
        }
    }
    return colorFromHex(standardTileColor).value_or(QColor(Qt::gray));
}

void GroupIdentityHeaderModel::setTileColor(DraftAppearance& draft, const QColor& color) {
    draft.iconColor = hexString(color);
}

bool GroupIdentityHeaderModel::showsTitlesShown(const DraftAppearance& draft, bool global) {
    return draft.popupShowsTitles.value_or(global);
}

// Keeps an override only where it differs. With a global value of true, choosing true clears the
// field, so the group follows later global changes; choosing false stores false.
void GroupIdentityHeaderModel::setShowsTitles(DraftAppearance& draft, bool shows, bool global) {
    draft.popupShowsTitles = shows == global ? std::nullopt : std::optional(shows);
}

bool GroupIdentityHeaderModel::globalShowsTitles() {
    return sharedDefaults().boolean(keys::popupShowsTitles);
}

QString GroupIdentityHeaderModel::applyTitle(bool isStandalone) {
    return isStandalone ? QStringLiteral("Apply to Dock") : QStringLiteral("Apply");
}

QString GroupIdentityHeaderModel::applyHelp(bool isStandalone) {
    return isStandalone ? QStringLiteral("Save these changes and update this group's Dock tile")
                        : QStringLiteral("Save these changes");
}

// Empty parts are kept, so an empty notice gives one empty line, not an empty list.
QStringList GroupIdentityHeaderModel::noticeLines(const QString& notice) {
    return notice.split(QLatin1Char('\n'));
}

// However much `change` alters, the editor gets a single setDraft.
template <class Edit>
void GroupIdentityHeaderModel::edit(Edit change) {
    DraftAppearance draft = editor_.draft();
    change(draft);
    editor_.setDraft(draft);
}

QColor GroupIdentityHeaderModel::tileColor() const {
    return tileColorShown(editor_.draft());
}

void GroupIdentityHeaderModel::pickTileColor(const QColor& color) {
    edit([&](DraftAppearance& draft) { setTileColor(draft, color); });
}

bool GroupIdentityHeaderModel::resetEnabled() const {
    return resetEnabled(editor_.draft());
}

void GroupIdentityHeaderModel::resetTileColor() {
    // The argument selects the static overload that works on a draft, so this does not call
    // itself.
    edit([](DraftAppearance& draft) { resetTileColor(draft); });
}

bool GroupIdentityHeaderModel::showsTitles() const {
    return showsTitlesShown(editor_.draft(), globalShowsTitles());
}

void GroupIdentityHeaderModel::setShowsTitles(bool shows) {
    // The global value is read at the change, so no override equal to it is kept.
    const bool global = globalShowsTitles();
    edit([&](DraftAppearance& draft) { setShowsTitles(draft, shows, global); });
}

// The index must come from a picker filled with the same list. In positionOptions, 2 stores
// dockIcon, while 0 stores no value and so removes the group's own setting.
template <class Option, class Value>
void GroupIdentityHeaderModel::pick(const QList<Option>& options, int index,
                                    std::optional<Value> DraftAppearance::*field) {
    // -1 is a picker showing no selection: nothing to write.
    if (index >= 0 && index < options.size()) {
        edit([&](DraftAppearance& draft) { draft.*field = options[index].value; });
    }
}

// The reverse of pickColumns: both use columnOptions, so a picked value leads back to its own
// entry.
int GroupIdentityHeaderModel::columnsIndex() const {
    return indexForValue(columnOptions(), editor_.draft().popupColumns);
}

void GroupIdentityHeaderModel::pickColumns(int index) {
    pick(columnOptions(), index, &DraftAppearance::popupColumns);
}

int GroupIdentityHeaderModel::rowsIndex() const {
    return indexForValue(rowOptions(), editor_.draft().popupMaxRows);
}

void GroupIdentityHeaderModel::pickRows(int index) {
    pick(rowOptions(), index, &DraftAppearance::popupMaxRows);
}

int GroupIdentityHeaderModel::positionIndex() const {
    return indexForValue(positionOptions(), editor_.draft().popupAnchor);
}

void GroupIdentityHeaderModel::pickPosition(int index) {
    pick(positionOptions(), index, &DraftAppearance::popupAnchor);
}

QString GroupIdentityHeaderModel::applyTitle() const {
    return applyTitle(editor_.isStandalone());
}

QString GroupIdentityHeaderModel::applyHelp() const {
    return applyHelp(editor_.isStandalone());
}

QStringList GroupIdentityHeaderModel::noticeLines() const {
    const std::optional<QString>& notice = editor_.appliedNotice();
    // No notice gives an empty list, which is what makes the header hide the notice area.
    return notice ? noticeLines(*notice) : QStringList();
}

}  // namespace pellora
