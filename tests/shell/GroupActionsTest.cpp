/*
 * Checks the group queries, the launch, quit and show intents and the shortcut phrases by calling
 * them directly, with no bus in between. The fixture fills the store before each of its test
 * bodies, and the queries and intents then look groups up there without being handed a store.
 * Tables pair an input with the exact, ordered result: names for queries; dialog, error, workspace
 * calls and notices for intents. The intent tests take an entity first and change the store
 * afterwards, which shows that the id is resolved when the intent runs.
 */
#include "shell/GroupActionsFixture.h"
#include "shell/GroupQuery.h"
#include "shell/LaunchGroupIntent.h"
#include "shell/PelloraShortcuts.h"
#include "shell/QuitGroupIntent.h"
#include "shell/ShowGroupIntent.h"
#include "support/QtPrinting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace pellora {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Keeps the order of the entities, so comparing the names checks the order as well as the
// membership.
QStringList namesOf(const QList<GroupEntity>& entities) {
    QStringList names;
    for (const GroupEntity& entity : entities) {
        names.append(entity.name);
    }
    return names;
}

class GroupActionsTest : public test::GroupActionsFixture {
protected:
    // Done in the constructor because the queries take no store as an argument: the groups have to
    // be in place before any test body or run() asks for them.
    GroupActionsTest() { makeGroups(); }
};

// --- queries ---

enum class Query { All, Suggested, Matching, ForIds };

struct QueryCase {
    const char* name;
    // Selects the function that run() calls and with it the meaning of the arguments. All and
    // Suggested ignore them, and Matching needs one, since run() reads the first.
    Query query;
    // The text to match, or the groups to ask for by id ("unknown" is no group's).
    std::vector<const char*> arguments;
    std::vector<const char*> groups;
};

void PrintTo(const QueryCase& c, std::ostream* os) {
    *os << c.name;
}

class GroupQueryTest : public GroupActionsTest, public ::testing::WithParamInterface<QueryCase> {
protected:
    // The first three kinds return from inside the switch. ForIds leaves it and goes on to turn
    // the names into ids, which differ from the table because they are known only at run time.
    QList<GroupEntity> run(const QueryCase& c) const {
        switch (c.query) {
            case Query::All:
                return GroupQuery::allEntities();
            case Query::Suggested:
                return GroupQuery::suggestedEntities();
            case Query::Matching:
                return GroupQuery::entities(QString::fromUtf8(c.arguments.at(0)));
            case Query::ForIds:
                break;
        }
        QList<QUuid> ids;
        for (const char* name : c.arguments) {
            const QString wanted = QString::fromUtf8(name);
            const AppGroup* named = nullptr;
            for (const AppGroup* group : {&work, &creative, &network}) {
                if (group->name == wanted) {
                    named = group;
                }
            }
            // A name that fits none of the three groups gets a newly made random id, which no
            // group in the store has.
            ids.append(named ? named->id : QUuid::createUuid());
        }
        return GroupQuery::entities(ids);
    }
};

TEST_P(GroupQueryTest, AnswersInTheUsersOrder) {
    const QueryCase& c = GetParam();
    // The match is ordered: asking for Network and then Work must still give Work, Network, the
    // order of the store.
    EXPECT_THAT(namesOf(run(c)), ElementsAreArray(c.groups));
}

// "wo" is found at the start of Work and in the middle of Network in either letter case. Empty
// text matches no group rather than all of them.
INSTANTIATE_TEST_SUITE_P(
    Table, GroupQueryTest,
    ::testing::Values(
        QueryCase{"all", Query::All, {}, {"Work", "Creative", "Network"}},
        QueryCase{"suggested: all", Query::Suggested, {}, {"Work", "Creative", "Network"}},
        QueryCase{"matching wo", Query::Matching, {"wo"}, {"Work", "Network"}},
        QueryCase{"matching WO", Query::Matching, {"WO"}, {"Work", "Network"}},
        QueryCase{"matching a whole name", Query::Matching, {"cReAtIvE"}, {"Creative"}},
        QueryCase{"matching empty text: none", Query::Matching, {""}, {}},
        QueryCase{"matching nothing", Query::Matching, {"zz"}, {}},
        QueryCase{"ids B, A: A, B", Query::ForIds, {"Network", "Work"}, {"Work", "Network"}},
        QueryCase{"unknown ids dropped", Query::ForIds, {"unknown", "Creative"}, {"Creative"}},
        QueryCase{"no ids", Query::ForIds, {}, {}}));

TEST_F(GroupActionsTest, EntitiesCarryIdNameAndEmojiAndShowTheNameOverTheEmoji) {
    const QList<GroupEntity> all = GroupQuery::allEntities();
    ASSERT_EQ(all.size(), 3);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(all[0], (GroupEntity{work.id, QStringLiteral("Work"), QStringLiteral("💼")}));
    EXPECT_EQ(all[0].title(), QStringLiteral("Work"));
    EXPECT_EQ(all[0].subtitle(), QStringLiteral("💼"));
    // The store's changes show at once.
    store().setGroups({network});
    EXPECT_THAT(namesOf(GroupQuery::allEntities()), ElementsAre("Network"));
}

// --- performs ---

enum class Change { None, Rename, Delete };

struct PerformCase {
    const char* name;
    // Receives the entity as it was before the change, so its name may be out of date or its group
    // gone.
    std::function<IntentResult(const GroupEntity&)> perform;
    Change change;
    // Left unset where no dialog is expected: for show, which succeeds silently, and for each
    // deleted group.
    std::optional<const char*> dialog;
    std::optional<const char*> error;
    std::vector<const char*> calls;
    std::vector<const char*> notices;
};

void PrintTo(const PerformCase& c, std::ostream* os) {
    *os << c.name;
}

class GroupPerformTest : public GroupActionsTest,
                         public ::testing::WithParamInterface<PerformCase> {};

// The caller knows Work by its old name; the id is what counts.
TEST_P(GroupPerformTest, ResolvesTheIdWhenItRuns) {
    const PerformCase& c = GetParam();
    // Taken before the store changes, so it keeps the name "Work" and the id whatever happens
    // next.
    const GroupEntity known = GroupEntity::from(work);
    if (c.change == Change::Rename) {
        // The copy keeps Work's id under a new name. It also moves from first to second place
        // below, so neither the name nor the position could find it; only the id can.
        AppGroup renamed = work;
        renamed.name = QStringLiteral("Office “A”");
        store().setGroups({creative, renamed, network});
    } else if (c.change == Change::Delete) {
        store().setGroups({creative, network});
    }

    const IntentResult result = c.perform(known);

    EXPECT_EQ(result.dialog, c.dialog ? std::optional(QString::fromUtf8(*c.dialog)) : std::nullopt);
    // Stops the test on a mismatch, because the block below reads result.error whenever the table
    // expects one.
    ASSERT_EQ(result.error.has_value(), c.error.has_value());
    if (c.error) {
        // A deleted group has no current name, so the error carries the one the caller knew.
        EXPECT_EQ(result.error->name(), QStringLiteral("Work"));
        EXPECT_EQ(result.error->text(), QString::fromUtf8(*c.error));
    }
    EXPECT_THAT(workspaceCalls(), ElementsAreArray(c.calls));
    EXPECT_EQ(notices.entries, noticesNamingWork(c.notices));
}

// This and the next two functions give three unrelated intent types one signature, so that a table
// row can hold any of them.
IntentResult launch(const GroupEntity& group) {
    return LaunchGroupIntent{group}.perform();
}
IntentResult quit(const GroupEntity& group) {
    return QuitGroupIntent{group}.perform();
}
IntentResult show(const GroupEntity& group) {
    return ShowGroupIntent{group}.perform();
}

const char* const workGone = "There's no group named “Work”. It may have been renamed or deleted.";

// Renaming changes only the wording: "Launching Work." becomes "Launching Office “A”.", while the
// calls and notices stay those of the unrenamed row. Deleting leads to the same error for all
// three actions, with no calls and no notices.
INSTANTIATE_TEST_SUITE_P(
    Table, GroupPerformTest,
    ::testing::Values(
        PerformCase{"launch",
                    launch,
                    Change::None,
                    "Launching Work.",
                    std::nullopt,
                    test::workLaunched,
                    {}},
        PerformCase{"launch renamed",
                    launch,
                    Change::Rename,
                    "Launching Office “A”.",
                    std::nullopt,
                    test::workLaunched,
                    {}},
        PerformCase{"launch deleted", launch, Change::Delete, std::nullopt, workGone, {}, {}},
        PerformCase{"quit",
                    quit,
                    Change::None,
                    "Quitting Work.",
                    std::nullopt,
                    {"terminate org.example.Mail 41"},
                    {}},
        PerformCase{"quit renamed",
                    quit,
                    Change::Rename,
                    "Quitting Office “A”.",
                    std::nullopt,
                    {"terminate org.example.Mail 41"},
                    {}},
        PerformCase{"quit deleted", quit, Change::Delete, std::nullopt, workGone, {}, {}},
        PerformCase{"show: the panel, then the group",
                    show,
                    Change::None,
                    std::nullopt,
                    std::nullopt,
                    {},
                    {"Pellora.showPanel", "Pellora.selectGroupByID <id>"}},
        PerformCase{"show renamed",
                    show,
                    Change::Rename,
                    std::nullopt,
                    std::nullopt,
                    {},
                    {"Pellora.showPanel", "Pellora.selectGroupByID <id>"}},
        PerformCase{"show deleted", show, Change::Delete, std::nullopt, workGone, {}, {}}));

TEST_F(GroupActionsTest, TheNotFoundTextCarriesTheNameAsGiven) {
    // The error keeps the line break, the tab and the full length. Replacing control characters is
    // expected only of the command line's output, in GroupCommandTest.
    const QString hostile = QStringLiteral("\"quoted\" “curly”\nline\t") + QString(10000, u'x');
    // The random id belongs to no group, so the launch fails whatever the name says.
    const IntentResult result =
        LaunchGroupIntent{GroupEntity{QUuid::createUuid(), hostile, {}}}.perform();
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->text(), QStringLiteral("There's no group named “") + hostile +
                                        QStringLiteral("”. It may have been renamed or deleted."));
    EXPECT_THAT(workspaceCalls(), IsEmpty());
}

// --- phrases ---

TEST(PelloraShortcuts, NinePhrasesForThreeActionsInOrder) {
    QStringList phrases;
    QStringList rows;
    for (const PelloraShortcuts::Shortcut& shortcut : PelloraShortcuts::appShortcuts()) {
        // Joins the three labels with a bar, so one string comparison covers a whole shortcut and
        // a failure shows which label differs.
        rows.append(shortcut.intentTitle + QLatin1Char('|') + shortcut.shortTitle +
                    QLatin1Char('|') + shortcut.systemImageName);
        for (const QString& prefix : shortcut.phrasePrefixes) {
            // The prefix is followed by the group and then the application: "Fire up" with Work
            // and Pellora gives "Fire up Work group in Pellora".
            phrases.append(PelloraShortcuts::phrase(prefix, QStringLiteral("Work"),
                                                    QStringLiteral("Pellora")));
        }
    }
    EXPECT_THAT(rows, ElementsAre("Launch Group|Launch Group|arrow.up.forward.app",
                                  "Quit Group|Quit Group|xmark.circle",
                                  "Show Group|Show Group|dock.rectangle"));
    // Three phrases for each shortcut, in the order of the rows above. Those for quitting begin
    // with Stop, End and Wind down, so the action's title is not itself one of its prefixes.
    EXPECT_THAT(phrases, ElementsAre("Launch Work group in Pellora", "Start Work group in Pellora",
                                     "Fire up Work group in Pellora", "Stop Work group in Pellora",
                                     "End Work group in Pellora", "Wind down Work group in Pellora",
                                     "Show Work group in Pellora", "Bring up Work group in Pellora",
                                     "Go to Work group in Pellora"));
}

}  // namespace
}  // namespace pellora
