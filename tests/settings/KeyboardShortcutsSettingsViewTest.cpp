/*
 * Checks the pane that binds the digits 1 to 9 to groups, one picker and one warning icon for each
 * digit. A choice in a picker goes to ConfigManager, which holds the live table and saves it as
 * JSON in the standard defaults; changes in the store come back to the pickers of an open view. A
 * fake hot key center lets a test make a digit unavailable, and the view then shows that digit's
 * warning.
 */
#include "settings/KeyboardShortcutsSettingsView.h"

#include "fakes/FakeHotKeyCenter.h"
#include "platform/HotKeyCenter.h"
#include "settings/PaneFixture.h"
#include "shell/GlobalHotkeyManager.h"
#include "store/AppGroup.h"
#include "store/ConfigManager.h"
#include "support/QtPrinting.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using View = KeyboardShortcutsSettingsView;

class KeyboardShortcutsSettingsViewTest : public test::PaneTest {
protected:
    KeyboardShortcutsSettingsViewTest() {
        // The service container owns the fake and `hotKeys` only borrows it. The downcast holds
        // because the object just installed is of that type.
        hotKeys = &static_cast<test::FakeHotKeyCenter&>(
            services.install<platform::HotKeyCenter>(std::make_unique<test::FakeHotKeyCenter>()));
        a = AppGroup::created(QStringLiteral("Work"), QStringLiteral("💼"));
        b = AppGroup::created(QStringLiteral("A & <b>B</b>"), QStringLiteral("🎨"));
        store().setGroups({a, b});
        // Starts with no digit bound, whatever the table held before.
        store().setGroupShortcuts({});
    }

    static ConfigManager& store() { return ConfigManager::shared(); }

    static void pick(QComboBox* box, const std::optional<QUuid>& id) {
        // No id is looked up as the null QUuid, which is the data of the "None" item.
        const int index = box->findData(QVariant::fromValue(id.value_or(QUuid())));
        // A failed assertion leaves this helper only; the calling test carries on.
        ASSERT_GE(index, 0);
        box->setCurrentIndex(index);
        // Qt emits activated for a user's choice but not for setCurrentIndex, so it is sent by
        // hand.
        Q_EMIT box->activated(index);
    }

    // The digit table as the standard defaults hold it.
    QJsonObject stored() {
        const std::optional<QByteArray> data =
            platform::UserDefaults::standard().data(QStringLiteral("pellora_shortcuts"));
        // A missing key reads as an empty object, the same as a table with no digits.
        return data ? QJsonDocument::fromJson(*data).object() : QJsonObject();
    }

    test::FakeHotKeyCenter* hotKeys = nullptr;
    AppGroup a;
    AppGroup b;
};

TEST_F(KeyboardShortcutsSettingsViewTest, KeysAreNamedTheLinuxWay) {
    EXPECT_EQ(View::inAppKey(1), QStringLiteral("Ctrl+1"));
    EXPECT_EQ(View::globalKey(9), QStringLiteral("Alt+Shift+9"));
    // Compares the beginning only, so the tooltip may go on after this sentence.
    EXPECT_TRUE(View::conflictTooltip(5).startsWith(
        QStringLiteral("Alt+Shift+5 is already used by another app, so the global shortcut won't "
                       "activate this group.")));
}

// Items are "None", a divider, then each group as text, markup included verbatim.
TEST_F(KeyboardShortcutsSettingsViewTest, PickersOfferNoneThenTheGroupsInStoreOrder) {
    View view;
    QComboBox* box = view.picker(1);
    // Four items: "None", the divider and two groups.
    ASSERT_EQ(box->count(), 4);
    EXPECT_EQ(box->itemText(0), QStringLiteral("None"));
    EXPECT_TRUE(box->itemText(1).isEmpty());  // the divider
    EXPECT_EQ(box->itemText(2), QStringLiteral("💼 Work"));
    EXPECT_EQ(box->itemText(3), QStringLiteral("🎨 A & <b>B</b>"));
    for (int digit = 1; digit <= 9; ++digit) {
        EXPECT_EQ(view.picker(digit)->currentText(), QStringLiteral("None"));
    }

    store().setGroups({});
    // The same box is read again, so an open view must refill its pickers in place rather than
    // replace them.
    EXPECT_EQ(box->count(), 2);
    EXPECT_EQ(box->currentText(), QStringLiteral("None"));
}

// One group may serve several digits; None removes only its digit, and is saved even when
// nothing was bound.
TEST_F(KeyboardShortcutsSettingsViewTest, ChoicesPublishAndSaveTheWholeTable) {
    View view;
    pick(view.picker(4), a.id);
    pick(view.picker(1), a.id);
    pick(view.picker(2), b.id);
    EXPECT_EQ(store().groupShortcuts(),
              (ConfigManager::Shortcuts{{1, a.id}, {2, b.id}, {4, a.id}}));
    // QJsonObject returns its keys sorted, so the picks made in the order 4, 1, 2 read back as 1,
    // 2, 4.
    EXPECT_EQ(stored().keys(), (QStringList{"1", "2", "4"}));

    pick(view.picker(1), std::nullopt);
    EXPECT_EQ(store().groupShortcuts(), (ConfigManager::Shortcuts{{2, b.id}, {4, a.id}}));
    EXPECT_EQ(stored().keys(), (QStringList{"2", "4"}));

    // Takes away the saved copy while the live table keeps 2 and 4. Choosing "None" for the
    // unbound 7 leaves that table equal, yet the keys must be back afterwards, which proves that
    // it was saved again.
    platform::UserDefaults::standard().removeObject(QStringLiteral("pellora_shortcuts"));
    pick(view.picker(7), std::nullopt);
    EXPECT_EQ(stored().keys(), (QStringList{"2", "4"}));
}

TEST_F(KeyboardShortcutsSettingsViewTest, ChangesElsewhereShowAtOnce) {
    View view;
    store().setGroupShortcuts({{3, b.id}});
    EXPECT_EQ(view.picker(3)->currentText(), b.emoji + QStringLiteral(" ") + b.name);

    AppGroup renamed = b;
    renamed.name = QStringLiteral("Design");
    renamed.emoji = QStringLiteral("✏️");
    store().setGroups({a, renamed});
    EXPECT_EQ(view.picker(3)->currentText(), QStringLiteral("✏️ Design"));
    // Index 3 is the second group, after "None", the divider and the first group. Digit 1 is not
    // bound to it, so unbound pickers must be refreshed as well.
    EXPECT_EQ(view.picker(1)->itemText(3), QStringLiteral("✏️ Design"));

    // The store drops the binding of a deleted group.
    store().setGroups({a});
    EXPECT_EQ(view.picker(3)->currentText(), QStringLiteral("None"));
}

TEST_F(KeyboardShortcutsSettingsViewTest, ADigitTakenByAnotherProgramShowsTheWarning) {
    // The refusal is set before the manager is first asked for, and the manager exists before the
    // view, so the conflict is already known when the view is built.
    hotKeys->refuse(5);
    GlobalHotkeyManager::shared();
    View view;
    // isVisible is false for a child of a window that is not shown, so without this digit 5 would
    // fail.
    view.show();
    for (int digit = 1; digit <= 9; ++digit) {
        SCOPED_TRACE(digit);
        EXPECT_EQ(view.warning(digit)->isVisible(), digit == 5);
    }
    EXPECT_EQ(view.warning(5)->toolTip(), View::conflictTooltip(5));
    EXPECT_FALSE(view.warning(5)->pixmap().isNull());
    // The binding still serves Ctrl+5 in the panel.
    EXPECT_TRUE(view.picker(5)->isEnabled());
    pick(view.picker(5), a.id);
    EXPECT_EQ(store().groupShortcuts().value(5), a.id);
}

}  // namespace
}  // namespace pellora
