/*
 * Checks the model behind the editor's header without widgets: what it shows for a group's stored
 * overrides, and what a pick writes into the draft. The header model works on the AppListViewModel
 * it is made with, so the tests act on one and read the result from the other. A missing override
 * means that the global value from the shared defaults, or a standard one, is shown. Values that
 * are absent, stored, equal to the global one or outside the offered range are told apart, because
 * reset and Apply depend on the difference.
 */
#include "settings/GroupIdentityHeaderModel.h"

#include "EditorFixture.h"
#include "platform/FileLocations.h"
#include "settings/AppListViewModel.h"
#include "store/PopupSettings.h"
#include "store/SharedDefaults.h"
#include "support/QtPrinting.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using test::group;

class GroupIdentityHeaderModelTest : public test::EditorTest {
protected:
    GroupIdentityHeaderModelTest() {
        // What the program registers at start: names shown.
        PopupSettings::shared();
    }

    // Stores `g` as the only group and makes an editor and a header for it.
    void edit(const AppGroup& g) {
        // The order matters: the editor finds its group in the store by id, and the header is
        // built on the editor.
        store().setGroups({g});
        editor = std::make_unique<AppListViewModel>(g.id);
        header = std::make_unique<GroupIdentityHeaderModel>(*editor);
    }

    std::unique_ptr<AppListViewModel> editor;
    // Declared after the editor so that it is destroyed first, as it works on that editor.
    std::unique_ptr<GroupIdentityHeaderModel> header;
};

TEST_F(GroupIdentityHeaderModelTest, TheTileColourShowsTheStandardGreyUntilOneIsPicked) {
    const QColor standard(0xC7, 0xC7, 0xC7);
    // What is shown and what is stored are separate questions. A stored "#C7C7C7" looks like the
    // default, and "#12345" with its five digits falls back to it, yet both are stored values and
    // leave reset enabled.
    const struct {
        const char* what;
        std::optional<QString> stored;
        QColor shown;
        bool resetEnabled;
    } cases[] = {
        {"absent", std::nullopt, standard, false},
        {"stored", QStringLiteral("#102030"), QColor(0x10, 0x20, 0x30), true},
        {"the standard grey stored", QStringLiteral("#C7C7C7"), standard, true},
        {"unreadable, from a backup", QStringLiteral("#12345"), standard, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppGroup g = group("Work");
        g.iconColor = c.stored;
        edit(g);
        EXPECT_EQ(header->tileColor(), c.shown);
        EXPECT_EQ(header->resetEnabled(), c.resetEnabled);
        header->resetTileColor();
        EXPECT_FALSE(editor->draft().iconColor);
        // Reset removes the stored colour, which is a change if there was one; with none stored,
        // the draft still equals the group.
        EXPECT_EQ(editor->hasChanges(), c.stored.has_value());
    }

    edit(group("Work"));
    // Picking the standard grey stores it as a colour of its own and does not fold it into "no
    // colour".
    header->pickTileColor(standard);
    EXPECT_EQ(editor->draft().iconColor, QStringLiteral("#C7C7C7"));
    EXPECT_TRUE(header->resetEnabled());
    EXPECT_TRUE(editor->hasChanges());
    // A pick with transparency or outside sRGB still stores six upper-case digits.
    header->pickTileColor(QColor::fromRgbF(1.2f, 0.5f, -0.1f, 0.3f));
    // Red 1.2 is clamped to 1 and gives FF, green 0.5 of 255 rounds up to 128, which is 80, and
    // blue -0.1 is clamped to 00. The alpha of 0.3 is dropped.
    EXPECT_EQ(editor->draft().iconColor, QStringLiteral("#FF8000"));
}

TEST_F(GroupIdentityHeaderModelTest, ShowAppNamesKeepsNoOverrideEqualToTheGlobalValue) {
    // A pick is stored only where it differs from the global value. With global true, picking
    // false writes false, while picking true removes the override, so the group follows later
    // global changes again.
    const struct {
        bool global;
        std::optional<bool> stored;
        bool shown;
        bool picked;
        std::optional<bool> written;
    } cases[] = {
        {true, std::nullopt, true, false, false},
        {true, false, false, true, std::nullopt},
        {false, std::nullopt, false, true, true},
        {false, true, true, false, std::nullopt},
        // An override left equal to the global value by a later global change.
        {true, true, true, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "global " << c.global << ", picked " << c.picked);
        sharedDefaults().set(keys::popupShowsTitles, platform::PropertyList(c.global));
        AppGroup g = group("Work");
        g.popupShowsTitles = c.stored;
        edit(g);
        EXPECT_EQ(header->showsTitles(), c.shown);
        header->setShowsTitles(c.picked);
        EXPECT_EQ(editor->draft().popupShowsTitles, c.written);
        // Holds with the override gone as well, because the global value is then the same as the
        // pick.
        EXPECT_EQ(header->showsTitles(), c.picked);
    }
}

TEST_F(GroupIdentityHeaderModelTest, PickersOfferGlobalAutoAndTheCountsAndStoreWhatIsPicked) {
    // Global carries no value and Auto carries 0, so "follow the global setting" and "choose
    // automatically" stay distinct in the draft.
    const QList<CountOption> expected{{"Global", std::nullopt},
                                      {"Auto", 0},
                                      {"2", 2},
                                      {"3", 3},
                                      {"4", 4},
                                      {"5", 5},
                                      {"6", 6},
                                      {"7", 7},
                                      {"8", 8}};
    EXPECT_EQ(GroupIdentityHeaderModel::countOptions(2, 8), expected);
    // Global, Auto and the counts 1 to 6 make eight.
    EXPECT_EQ(GroupIdentityHeaderModel::rowOptions().size(), 8);
    EXPECT_EQ(GroupIdentityHeaderModel::rowOptions().last(), (CountOption{"6", 6}));
    EXPECT_EQ(GroupIdentityHeaderModel::positionOptions(),
              (QList<PositionOption>{{"Global", std::nullopt},
                                     {"Dock Center", PopupAnchor::dockCenter},
                                     {"Above Icon", PopupAnchor::dockIcon}}));

    // "3" is stored even when the global column count is 3.
    sharedDefaults().set(keys::popupColumns, platform::PropertyList(std::int64_t{3}));
    // Picks pass positions in the list, not counts. Column counts start at 2, so position 3 means
    // 3 columns; row counts start at 1, so position 2 means 1 row.
    edit(group("Work"));
    EXPECT_EQ(header->columnsIndex(), 0);
    header->pickColumns(3);
    EXPECT_EQ(editor->draft().popupColumns, 3);
    header->pickColumns(1);
    EXPECT_EQ(editor->draft().popupColumns, 0);
    header->pickRows(2);
    EXPECT_EQ(editor->draft().popupMaxRows, 1);
    header->pickPosition(2);
    EXPECT_EQ(editor->draft().popupAnchor, PopupAnchor::dockIcon);
    EXPECT_EQ(header->positionIndex(), 2);
    // Position 0 removes each override again, which brings the draft back to the stored group.
    header->pickColumns(0);
    header->pickRows(0);
    header->pickPosition(0);
    EXPECT_EQ(editor->draft(), DraftAppearance(stored(editor->groupId())));
}

// Values no picker offers, read from the groups file: no selection, nothing written.
TEST_F(GroupIdentityHeaderModelTest, ColumnsNineFromAFileShowNoSelectionAndStay) {
    const QString folder = platform::FileLocations::shared().applicationSupportDirectory() +
                           QStringLiteral("/Pellora");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("/groups.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 9 columns and 7 rows lie just past the offered 8 and 6, and "left" is not among the
    // positions.
    file.write(R"([{"id":"AAAAAAAA-0000-0000-0000-000000000001","name":"Work","emoji":"x",)"
               R"("apps":[],"popupColumns":9,"popupMaxRows":7,"popupAnchor":"left"}])");
    file.close();

    // The models are made here and not through edit(), which would replace the groups read from
    // the file with its own.
    AppListViewModel model(*uuidFromString(u"AAAAAAAA-0000-0000-0000-000000000001"));
    GroupIdentityHeaderModel headerModel(model);
    ASSERT_EQ(model.draft().popupColumns, 9);
    EXPECT_EQ(headerModel.columnsIndex(), -1);
    EXPECT_EQ(headerModel.rowsIndex(), -1);
    // The unknown anchor reads as no override and so shows Global, unlike the two counts, which
    // are kept and select nothing.
    EXPECT_EQ(headerModel.positionIndex(), 0);
    // A picker with no selection reports -1 when refreshed; that writes nothing.
    headerModel.pickColumns(-1);
    headerModel.pickRows(-1);
    // Changing an unrelated field makes the store announce its groups again; the odd counts must
    // come through that refresh unchanged.
    QList<AppGroup> groups = store().groups();
    groups[0].isPinned = true;
    store().setGroups(groups);
    EXPECT_EQ(model.draft().popupColumns, 9);
    EXPECT_EQ(model.draft().popupMaxRows, 7);
    EXPECT_FALSE(model.hasChanges());
}

TEST_F(GroupIdentityHeaderModelTest, ApplyTextsFollowTheGroupAndTheNoticeShowsLineByLine) {
    edit(group("Work"));
    EXPECT_EQ(header->applyTitle(), QStringLiteral("Apply"));
    EXPECT_EQ(header->applyHelp(), QStringLiteral("Save these changes"));
    EXPECT_FALSE(editor->hasChanges());
    DraftAppearance draft = editor->draft();
    draft.name += QLatin1Char('s');
    editor->setDraft(draft);
    EXPECT_TRUE(editor->hasChanges());
    EXPECT_TRUE(header->noticeLines().isEmpty());

    // The last argument makes the group standalone, which changes both texts.
    edit(group("Work", {}, true));
    EXPECT_EQ(header->applyTitle(), QStringLiteral("Apply to Dock"));
    EXPECT_EQ(header->applyHelp(),
              QStringLiteral("Save these changes and update this group's Dock tile"));
    // No answers are queued, so the standalone fake says that the copy is not running, and the
    // notice tells the user when the new tile will appear.
    editor->applyDraft();
    EXPECT_EQ(header->noticeLines(),
              (QStringList{"Applied. You'll see the new tile when you open this group.",
                           "A pinned tile may keep its old look until then",
                           "(or until the next login)."}));
    // Each running test uses up one answer, so two are queued; after a single one, a second
    // question would be answered with false.
    standalone->running = {true, true};
    editor->applyDraft();
    EXPECT_EQ(header->noticeLines(),
              QStringList{QStringLiteral("Applied — the Dock tile has been updated.")});
}

TEST_F(GroupIdentityHeaderModelTest, ThePopupOptionsStayOpenAcrossADraftReset) {
    const AppGroup other = group("Other");
    edit(group("Work"));
    // Both groups have to be stored before the editor is switched from one to the other.
    store().setGroups({store().groups().first(), other});
    EXPECT_FALSE(header->popupExpanded());
    header->setPopupExpanded(true);
    editor->resetDraft();
    // The open state is kept apart from the draft: both the reset and the move to another group
    // replace the draft and leave the options open.
    editor->setGroupId(other.id);
    EXPECT_EQ(editor->draft(), DraftAppearance(other));
    EXPECT_TRUE(header->popupExpanded());
}

}  // namespace
}  // namespace pellora
