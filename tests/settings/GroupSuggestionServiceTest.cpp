/*
 * Exercises the shared suggestion service, and the row widget that presents one suggestion,
 * against the shared ConfigManager. The fixture stores one group and prepares two suggestions. The
 * tests hand suggestions to the service, accept or dismiss them directly or through a row's
 * buttons, and then check both what is still offered and what the store holds. Both objects are
 * reached through shared(), so a row needs no wiring to the service before its buttons take
 * effect.
 */
#include "settings/GroupSuggestionService.h"
#include "settings/SuggestionRow.h"

#include "store/AppGroup.h"
#include "store/ConfigManager.h"
#include "support/QtPrinting.h"
#include "support/TestContext.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pellora {
namespace {

class GroupSuggestionServiceTest : public test::ContextTest {
protected:
    GroupSuggestionServiceTest() {
        // The stored group shares its name with `work` but has another emoji, so a merge of the
        // two would show.
        ConfigManager::shared().setGroups(
            {AppGroup::created(QStringLiteral("Work"), QStringLiteral("💼"))});
        work = {QUuid::createUuid(),
                QStringLiteral("Work"),
                QStringLiteral("🧰"),
                {{QStringLiteral("Mail"), QStringLiteral("org.example.Mail")},
                 {QStringLiteral("Notes"), QStringLiteral("org.example.Notes")}}};
        // The surrounding spaces reveal any trimming of the name on its way into the store.
        other = {QUuid::createUuid(), QStringLiteral("  Play  "), QString(), {}};
    }

    GroupSuggestionService& service() { return GroupSuggestionService::shared(); }

    SuggestedGroup work;
    SuggestedGroup other;
};

TEST_F(GroupSuggestionServiceTest, NothingIsOfferedAtStart) {
    EXPECT_TRUE(service().suggestions().isEmpty());
    EXPECT_FALSE(service().errorMessage().has_value());
}

// A name already in use makes a second group of that name; the text is kept as given.
TEST_F(GroupSuggestionServiceTest, AcceptingAddsOneGroupAtTheEndAndStopsOffering) {
    // `work` is listed twice under one id. A single accept must take away both copies and still
    // announce one change, which leaves just `other`.
    service().setSuggestions({work, other, work});
    const ConfigManager::Shortcuts shortcuts = ConfigManager::shared().groupShortcuts();
    QSignalSpy changes(&service(), &GroupSuggestionService::changed);

    service().accept(service().suggestions().front());

    const QList<AppGroup>& groups = ConfigManager::shared().groups();
    // Stops the test here on a wrong size, because the lines below index into the list.
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].name, QStringLiteral("Work"));
    const AppGroup& added = groups[1];
    EXPECT_EQ(added.name, work.name);
    EXPECT_EQ(added.emoji, work.emoji);
    EXPECT_EQ(added.apps, work.apps);
    // The stored group gets an id of its own, not the suggestion's.
    EXPECT_NE(added.id, work.id);
    EXPECT_FALSE(added.isPinned);
    EXPECT_FALSE(added.isStandalone);
    EXPECT_EQ(added.iconStyle, GroupIconStyle::emoji);
    EXPECT_FALSE(added.iconColor.has_value());
    EXPECT_EQ(ConfigManager::shared().groupShortcuts(), shortcuts);
    EXPECT_EQ(service().suggestions(), (QList<SuggestedGroup>{other}));
    EXPECT_EQ(changes.count(), 1);

    service().accept(other);
    EXPECT_EQ(ConfigManager::shared().groups().back().name, QStringLiteral("  Play  "));
    EXPECT_TRUE(service().suggestions().isEmpty());
}

TEST_F(GroupSuggestionServiceTest, DismissingRemovesOnlyThatSuggestion) {
    service().setSuggestions({work, other});
    const QList<AppGroup> before = ConfigManager::shared().groups();
    QSignalSpy changes(&service(), &GroupSuggestionService::changed);

    service().dismiss(work.id);
    // An id that is not on offer changes nothing and sends no signal, so two calls give a count of
    // 1.
    service().dismiss(QUuid::createUuid());

    EXPECT_EQ(service().suggestions(), (QList<SuggestedGroup>{other}));
    EXPECT_EQ(ConfigManager::shared().groups(), before);
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(GroupSuggestionServiceTest, TheRowShowsPlainTextAndActsOnItsSuggestion) {
    // The copy keeps the id of `work`, and the row's dismiss button has to find the suggestion by
    // what the row was given.
    SuggestedGroup hostile = work;
    hostile.name = QStringLiteral("<b>bold</b>");
    service().setSuggestions({hostile, other});
    SuggestionRow row(hostile);
    EXPECT_EQ(row.appsLabel()->text(), QStringLiteral("Mail \u00B7 Notes"));
    EXPECT_EQ(row.appsLabel()->textFormat(), Qt::PlainText);
    // findChildren searches the whole widget tree, so a label nested in a layout container is
    // checked too.
    for (const QLabel* label : row.findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(row.dismissButton()->toolTip(), QStringLiteral("Dismiss suggestion"));
    EXPECT_EQ(row.addButton()->text(), QStringLiteral("Add"));

    row.dismissButton()->click();
    EXPECT_EQ(service().suggestions(), (QList<SuggestedGroup>{other}));
    SuggestionRow second(other);
    second.addButton()->click();
    EXPECT_TRUE(service().suggestions().isEmpty());
    // Two groups are the seeded one and `other`; the dismissed suggestion added none.
    EXPECT_EQ(ConfigManager::shared().groups().size(), 2);
}

// However many applications a suggestion holds, their names take at most two lines.
TEST_F(GroupSuggestionServiceTest, TheApplicationLineWrapsToAtMostTwoLines) {
    SuggestedGroup many = work;
    many.apps.clear();
    for (int i = 0; i < 40; ++i) {
        many.apps.append({QStringLiteral("Application %1").arg(i), QStringLiteral("id.%1").arg(i)});
    }
    SuggestionRow row(many);
    row.resize(240, 200);
    // A hidden widget gets its resize event only when shown, so the text is not fitted to the 240
    // pixels before this.
    row.show();
    // The row puts its own line breaks into the text, so the lines can be counted by splitting.
    // The ellipsis marks the names that were cut.
    const QStringList lines = row.appsLabel()->text().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
}

}  // namespace
}  // namespace pellora
