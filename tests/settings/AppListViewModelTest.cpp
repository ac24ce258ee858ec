/*
 * Checks an editing model that keeps a private draft of one stored group until it is applied. The
 * fixture stores two groups before each test; most tests then build a model from a group's id,
 * edit through setDraft, moveApps, removeApp or addApps, and compare the draft, hasChanges and the
 * store. Model and test share that store, so after changing the fixture's own copies a test has to
 * call setGroups again. File reading, the running state and notifications are reached through
 * fixture members, which tests set up for their cases.
 */
#include "settings/AppListViewModel.h"

#include "EditorFixture.h"
#include "settings/MoveOffsets.h"
#include "store/Notifications.h"
#include "support/InstalledApplications.h"
#include "support/QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace pellora {
namespace {

using platform::ApplicationInfo;
using platform::PropertyList;
using test::app;
using test::DistributedPosting;
using test::group;

QStringList ids(const QList<AppItem>& apps) {
    QStringList list;
    for (const AppItem& item : apps) {
        list.append(item.bundleID);
    }
    return list;
}

QUrl url(const char* path) {
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

class AppListViewModelTest : public test::EditorTest {
protected:
    AppListViewModelTest() {
        work = group("Work", {"org.mail", "org.notes", "org.calendar"});
        play = group("Play", {"org.games"});
        store().setGroups({work, play});
    }

    AppGroup work;
    AppGroup play;
};

// The destination counts positions in the list as it was before the move and names the element to
// insert in front of. Moving offset 1 to 4 in ABCDE puts B in front of E, giving ACDBE, so B ends
// at index 3 and not 4. Offset 2 to 2 and offset 2 to 3 therefore both leave the list alone.
TEST(MoveOffsetsTest, MovesLikeAListDoes) {
    const struct {
        const char* what;
        // Offsets form a set, not a sequence: {3, 0} with destination 2 moves A and D in list
        // order, between B and C, giving BADCE. In {4, 4, -1, 9} only position 4 counts, and only
        // once, so E lands before B.
        QList<qsizetype> offsets;
        qsizetype destination;
        QString result;
    } cases[] = {
        {"first to the end", {0}, 5, "BCDEA"},
        {"last to the front", {4}, 0, "EABCD"},
        {"forward lands before the destination", {1}, 4, "ACDBE"},
        {"onto its own place", {2}, 2, "ABCDE"},
        {"just after itself is its own place", {2}, 3, "ABCDE"},
        {"several keep their order", {3, 0}, 2, "BADCE"},
        {"destination among the moved", {1, 2, 3}, 2, "ABCDE"},
        {"repeats and positions outside ignored", {4, 4, -1, 9}, 1, "AEBCD"},
        {"nothing to move", {7}, 0, "ABCDE"},
        {"destination past the end", {0}, 99, "BCDEA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QList<QChar> list{'A', 'B', 'C', 'D', 'E'};
        moveOffsets(list, c.offsets, c.destination);
        EXPECT_EQ(QString(list.constData(), list.size()), c.result);
    }
}

// hasChanges reflects a difference between draft and stored group, not the fact that an edit took
// place: typing Works and then Work ends at false, and so does a move followed by its reverse. An
// empty name still counts as a difference.
TEST_F(AppListViewModelTest, EditsMakeChangesOnlyWhileTheDraftDiffers) {
    using Edit = std::function<void(AppListViewModel&)>;
    // Edits a local copy and hands it back, since the model learns of the new name only through
    // setDraft. The captured pointer stays valid because the names passed in are string literals.
    auto rename = [](const char* name) {
        return [name](AppListViewModel& model) {
            DraftAppearance draft = model.draft();
            draft.name = QString::fromUtf8(name);
            model.setDraft(draft);
        };
    };
    const struct {
        const char* what;
        std::vector<Edit> edits;
        bool changes;
        QStringList apps;
    } cases[] = {
        {"nothing", {}, false, {"org.mail", "org.notes", "org.calendar"}},
        {"typed", {rename("Works")}, true, {"org.mail", "org.notes", "org.calendar"}},
        {"typed and typed back",
         {rename("Works"), rename("Work")},
         false,
         {"org.mail", "org.notes", "org.calendar"}},
        {"an empty name", {rename("")}, true, {"org.mail", "org.notes", "org.calendar"}},
        {"one move",
         {[](AppListViewModel& m) { m.moveApps({0}, 3); }},
         true,
         {"org.notes", "org.calendar", "org.mail"}},
        {"a move onto its own place",
         {[](AppListViewModel& m) { m.moveApps({1}, 2); }},
         false,
         {"org.mail", "org.notes", "org.calendar"}},
        {"a move and back",
         {[](AppListViewModel& m) { m.moveApps({0}, 2); },
          [](AppListViewModel& m) { m.moveApps({1}, 0); }},
         false,
         {"org.mail", "org.notes", "org.calendar"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppListViewModel model(work.id);
        for (const Edit& edit : c.edits) {
            edit(model);
        }
        EXPECT_EQ(model.hasChanges(), c.changes);
        EXPECT_EQ(ids(model.draft().apps), c.apps);
        // The store is touched by Apply only.
        EXPECT_EQ(stored(work.id), work);
    }
}

// The identifier alone decides what goes. The group holds two entries for org.mail, and one
// removeApp call takes both, leaving 3 - 2 = 1 entry and a subtitle in the singular.
TEST_F(AppListViewModelTest, RemovingAnAppRemovesEveryEntryOfItsIdentifier) {
    work.apps = {app("org.mail"), app("org.notes"), {QStringLiteral("Mail 2"), "org.mail"}};
    store().setGroups({work, play});
    AppListViewModel model(work.id);
    model.removeApp(app("org.mail"));
    EXPECT_EQ(ids(model.draft().apps), QStringList{"org.notes"});
    EXPECT_TRUE(model.hasChanges());
    EXPECT_EQ(model.subtitle(), QStringLiteral("1 app"));
}

TEST_F(AppListViewModelTest, AddedAppsAreReadOncePerIdentifierAndNamedByTheirFiles) {
    reader->add(url("/apps/Mail.app"), {"org.mail", std::nullopt, std::nullopt});
    // The second value is the display name and the third the plain name. With both present the
    // display name wins, so this item is called Shown.
    reader->add(url("/apps/Display.app"), {"org.display", PropertyList(QStringLiteral("Shown")),
                                           PropertyList(QStringLiteral("Plain"))});
    reader->add(url("/apps/Plain.app"),
                {"org.plain", std::nullopt, PropertyList(QStringLiteral("Plain"))});
    // The number 7 is present but is not text. The choice does not fall through to the plain name
    // then: the expected item is called Odd, after its file, not Plain.
    reader->add(url("/apps/Odd.app"),
                {"org.odd", PropertyList(7), PropertyList(QStringLiteral("Plain"))});
    reader->add(url("/apps/Foo.app/"), {"org.foo", std::nullopt, std::nullopt});
    // Only the last extension is dropped, so the inner dots stay and the name becomes
    // org.example.Term.
    reader->add(url("/share/applications/org.example.Term.desktop"),
                {"org.example.Term", std::nullopt, std::nullopt});
    // A second file with the identifier org.display. Both copies in one batch yield one item,
    // which carries Shown from the first URL and not Copy.
    reader->add(url("/elsewhere/Display Copy.app"),
                {"org.display", PropertyList(QStringLiteral("Copy")), std::nullopt});

    const struct {
        const char* what;
        QList<QUrl> urls;
        QList<AppItem> appended;
    } cases[] = {
        {"already present", {url("/apps/Mail.app")}, {}},
        {"no bundle, or no identifier (the reader gives nothing)",
         {url("/tmp/folder"), url("/apps/NoIdentifier.app")},
         {}},
        {"one new identifier twice: the first copy",
         {url("/apps/Display.app"), url("/elsewhere/Display Copy.app")},
         {{"Shown", "org.display"}}},
        {"the plain name", {url("/apps/Plain.app")}, {{"Plain", "org.plain"}}},
        {"a display name that is no text", {url("/apps/Odd.app")}, {{"Odd", "org.odd"}}},
        {"neither: the file name without its extension",
         {url("/apps/Foo.app/"), url("/share/applications/org.example.Term.desktop")},
         {{"Foo", "org.foo"}, {"org.example.Term", "org.example.Term"}}},
        {"in order, the present ones left out",
         {url("/apps/Plain.app"), url("/apps/Mail.app"), url("/apps/Foo.app/")},
         {{"Plain", "org.plain"}, {"Foo", "org.foo"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppListViewModel model(work.id);
        QSignalSpy changed(&model, &AppListViewModel::changed);
        // Both spies are created before addApps and so count its signals alone; a batch that adds
        // two apps still gives one changed signal. Inside this loop the name hides the fixture's
        // stored() helper.
        QSignalSpy stored(&store(), &ConfigManager::groupsChanged);
        model.addApps(c.urls);
        EXPECT_EQ(model.draft().apps, work.apps + c.appended);
        EXPECT_EQ(model.hasChanges(), !c.appended.isEmpty());
        // A batch with nothing new changes nothing; the store waits for Apply either way.
        EXPECT_EQ(changed.count(), c.appended.isEmpty() ? 0 : 1);
        EXPECT_EQ(stored.count(), 0);
    }
}

// Files in the home folder as a user drops them, read by the platform's own reader.
TEST_F(AppListViewModelTest, DroppedFilesBecomeItemsByTheirIdentifiersOnly) {
    const QString folder = home.path(QStringLiteral("Downloads"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Plain")));
    const QString entry = test::writeDesktopEntry(
        folder, QStringLiteral("org.example.Editor.desktop"),
        {QStringLiteral("Type=Application"), QStringLiteral("Name=Editor & <b>Co</b>"),
         QStringLiteral("Name[de]=Bearbeiter"), QStringLiteral("Exec=rm -rf /nothing-here")});
    const QString bundle = test::writeBundle(folder + QStringLiteral("/Foo.app"),
                                             test::BundleSpec(QStringLiteral("org.example.foo")));
    const QString noIdentifier =
        test::writeBundle(folder + QStringLiteral("/Nameless.app"), test::BundleSpec());
    const QString pipe = folder + QStringLiteral("/pipe.desktop");
    // A plain blocking open of a pipe for reading waits until someone opens it for writing. No one
    // does here, so a reader that opened it that way would hang the test instead of failing it.
    // The pipe has to be passed over.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const std::unique_ptr<platform::ApplicationReader> realReader =
        platform::ApplicationReader::create(services.context());
    AppListViewModel model(work.id, store(), *realReader, *standalone, *notices);

    // Seven URLs give two items: the web address, the pipe, the bare folder and the bundle without
    // an identifier yield nothing, and the entry given twice counts once.
    model.addApps({QUrl(QStringLiteral("http://example.com/x.desktop")), QUrl::fromLocalFile(pipe),
                   QUrl::fromLocalFile(folder + "/Plain"), QUrl::fromLocalFile(noIdentifier),
                   QUrl::fromLocalFile(entry), QUrl::fromLocalFile(bundle),
                   QUrl::fromLocalFile(entry)});

    const QList<AppItem> added{{"Editor & <b>Co</b>", "org.example.Editor"},
                               {"Foo", "org.example.foo"}};
    EXPECT_EQ(model.draft().apps, work.apps + added);
    // Only the name and the identifier are kept, never where the file was.
    model.applyDraft();
    // The last check looks for an absence, which a file that was never written or opened would
    // also satisfy, so both steps before it are asserted.
    ASSERT_TRUE(store().synchronize());
    QFile file(store().groupsFileURL().toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("Downloads"));
}

TEST_F(AppListViewModelTest, TitleAndSubtitleFollowTheDraft) {
    AppListViewModel model(work.id);
    EXPECT_EQ(model.title(), QStringLiteral("Work"));
    EXPECT_EQ(model.subtitle(), QStringLiteral("3 apps"));
    DraftAppearance draft = model.draft();
    draft.name = QStringLiteral("  R&D <b>x</b> ");
    draft.apps = {};
    model.setDraft(draft);
    EXPECT_EQ(model.title(), QStringLiteral("  R&D <b>x</b> "));
    EXPECT_EQ(model.subtitle(), QStringLiteral("0 apps"));
    draft.apps = {app("org.mail")};
    model.setDraft(draft);
    EXPECT_EQ(model.subtitle(), QStringLiteral("1 app"));
}

// Apply writes the draft in one assignment, and for a standalone group brings its tile up to
// date one way or the other.
TEST_F(AppListViewModelTest, ApplyStoresTheDraftAndUpdatesAStandaloneTile) {
    const QString oneLine = QStringLiteral("Applied — the Dock tile has been updated.");
    const QString threeLines = QStringLiteral(
        "Applied. You'll see the new tile when you open this group.\n"
        "A pinned tile may keep its old look until then\n"
        "(or until the next login).");
    ASSERT_EQ(threeLines.toUtf8().size(), 132);
    const struct {
        const char* what;
        bool standalone;
        // Scripted answers to the question whether the tile is running. Two yes answers are needed
        // before the repaint is posted: {true, false} asks twice and still ends with a refresh,
        // while {false} settles it after one question. A group that is not standalone is not asked
        // about, so its count stays 0 although its script says yes twice.
        QList<bool> running;
        int runningTests;
        bool posted;
        std::optional<QString> notice;
    } cases[] = {
        {"not standalone", false, {true, true}, 0, false, std::nullopt},
        {"running", true, {true, true}, 2, true, oneLine},
        {"not running", true, {false}, 1, false, threeLines},
        {"running at the first test only", true, {true, false}, 2, false, threeLines},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        work.isStandalone = c.standalone;
        work.isPinned = true;
        work.iconName = QStringLiteral("custom");
        // Work stands second here, so a write to a fixed first index would overwrite play and fail
        // the comparison of the whole list below.
        store().setGroups({play, work});
        standalone->running = c.running;
        standalone->runningTests = 0;
        standalone->refreshed.clear();
        // Posts pile up over the cases, so this count marks where those of the current case begin.
        const std::size_t postsBefore = notices->posts().size();

        AppListViewModel model(work.id);
        DraftAppearance draft = model.draft();
        draft.name = QStringLiteral("Renamed");
        draft.iconColor = QStringLiteral("#102030");
        draft.iconFill = GroupIconFill::glass;
        draft.popupColumns = 3;
        draft.popupAnchor = PopupAnchor::dockIcon;
        draft.apps.removeFirst();
        model.setDraft(draft);
        // Created after setGroups and setDraft, so it sees only what applyDraft does. One signal
        // means that name, colour, fill, columns, anchor and app list went in together.
        QSignalSpy chain(&store(), &ConfigManager::groupsChanged);

        model.applyDraft();

        EXPECT_EQ(chain.count(), 1);
        // Builds the expected group from the draft and the old group: the draft's fields replace
        // their counterparts, while id, isPinned and the custom iconName come through from work.
        const AppGroup applied = draft.appliedTo(work);
        EXPECT_EQ(store().groups(), (QList<AppGroup>{play, applied}));
        EXPECT_EQ(applied.id, work.id);
        EXPECT_TRUE(applied.isPinned);
        EXPECT_EQ(applied.iconName, QStringLiteral("custom"));
        EXPECT_FALSE(model.hasChanges());
        EXPECT_EQ(model.appliedNotice(), c.notice);
        EXPECT_EQ(standalone->runningTests, c.runningTests);

        // Takes only the postings made in this case. For a standalone group the two ways exclude
        // each other: either the repaint is posted and nothing is refreshed, or the applied group
        // is refreshed and nothing is posted.
        const std::vector<DistributedPosting> posts(notices->posts().begin() + postsBefore,
                                                    notices->posts().end());
        if (c.posted) {
            const QString object = uuidString(work.id);
            EXPECT_EQ(object, object.toUpper());
            EXPECT_EQ(posts, (std::vector<DistributedPosting>{{repaintTileNotification, object}}));
            EXPECT_TRUE(standalone->refreshed.isEmpty());
        } else {
            EXPECT_TRUE(posts.empty());
            EXPECT_EQ(standalone->refreshed,
                      c.standalone ? QList<AppGroup>{applied} : QList<AppGroup>{});
        }
    }
}

// The draft is not edited before applyDraft, so the posting does not depend on there being
// changes. Posting alone does not reach the observer; it hears of the repaint once the bus
// delivers.
TEST_F(AppListViewModelTest, TheRepaintReachesACopyOnTheBus) {
    work.isStandalone = true;
    store().setGroups({work});
    QStringList received;
    ASSERT_TRUE(notices->addObserver(
        repaintTileNotification, uuidString(work.id),
        [&](const QString&, const QString& object) { received.append(object); }));
    standalone->running = {true, true};
    AppListViewModel model(work.id);
    model.applyDraft();
    EXPECT_TRUE(received.isEmpty());
    notices->bus()->deliver();
    EXPECT_EQ(received, QStringList{uuidString(work.id)});
}

// One store serves all rows and is not refilled between them. The row with addedBefore applies
// org.new and leaves it stored, so the row that expects New.app to be new has to stand before it.
TEST_F(AppListViewModelTest, TheNoticeGoesWithAnyChangeOfTheDraft) {
    reader->add(url("/apps/New.app"), {"org.new", std::nullopt, std::nullopt});
    work.isStandalone = true;
    store().setGroups({work, play});
    using Edit = std::function<void(AppListViewModel&)>;
    const struct {
        const char* what;
        Edit edit;
        // A reset drops the notice even though the draft already equals the stored group, while
        // writing the same draft back through setDraft keeps it. Changes outside the draft, such
        // as another group's name, keep it too.
        bool kept;
        bool addedBefore = false;
    } cases[] = {
        {"a keystroke",
         [](AppListViewModel& m) {
             DraftAppearance d = m.draft();
             d.name += QLatin1Char('x');
             m.setDraft(d);
         },
         false},
        {"a move", [](AppListViewModel& m) { m.moveApps({2}, 0); }, false},
        {"a removal", [](AppListViewModel& m) { m.removeApp(app("org.notes")); }, false},
        {"an added app", [](AppListViewModel& m) { m.addApps({url("/apps/New.app")}); }, false},
        {"a reset", [](AppListViewModel& m) { m.resetDraft(); }, false},
        {"an added app already there",
         [](AppListViewModel& m) { m.addApps({url("/apps/New.app")}); }, true, true},
        {"a write of the same draft", [](AppListViewModel& m) { m.setDraft(m.draft()); }, true},
        {"another group changed",
         [&](AppListViewModel&) {
             QList<AppGroup> groups = store().groups();
             groups[1].name = QStringLiteral("Elsewhere");
             store().setGroups(groups);
         },
         true},
        {"a drag over the list", [](AppListViewModel& m) { m.setDropTargeted(true); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppListViewModel model(work.id);
        if (c.addedBefore) {
            model.addApps({url("/apps/New.app")});
        }
        standalone->running = {false};
        model.applyDraft();
        ASSERT_TRUE(model.appliedNotice().has_value());
        c.edit(model);
        EXPECT_EQ(model.appliedNotice().has_value(), c.kept);
    }
}

// The model is tied to the group's id, not to its position. Work starts at index 1 and stands at 0
// once play is gone, and the unsaved name survives that change of the store.
TEST_F(AppListViewModelTest, TheEditorKeepsToItsGroupWhereverItStands) {
    const AppGroup third = group("Third", {"org.third"});
    store().setGroups({play, work, third});
    AppListViewModel model(work.id);
    DraftAppearance draft = model.draft();
    draft.name = QStringLiteral("Edited");
    model.setDraft(draft);

    // An earlier group goes: the index moves, the group stays the same.
    store().setGroups({work, third});
    ASSERT_EQ(model.groupIndex(), 0);
    EXPECT_TRUE(model.hasChanges());
    EXPECT_EQ(model.previewGroup(), draft.appliedTo(work));
    model.applyDraft();
    EXPECT_EQ(store().groups(), (QList<AppGroup>{draft.appliedTo(work), third}));

    // The edited group goes: out of range, and Apply touches nothing.
    draft.name = QStringLiteral("Edited again");
    model.setDraft(draft);
    store().setGroups({third});
    EXPECT_FALSE(model.isInRange());
    EXPECT_FALSE(model.previewGroup());
    EXPECT_FALSE(model.hasChanges());
    EXPECT_FALSE(model.isStandalone());
    EXPECT_EQ(model.draft(), draft);
    QSignalSpy chain(&store(), &ConfigManager::groupsChanged);
    model.applyDraft();
    EXPECT_EQ(chain.count(), 0);
    EXPECT_EQ(store().groups(), QList<AppGroup>{third});
    model.resetDraft();
    EXPECT_EQ(model.draft(), DraftAppearance());

    // An editor made for a group that is not stored.
    AppListViewModel missing(QUuid::createUuid());
    EXPECT_FALSE(missing.isInRange());
    EXPECT_EQ(missing.draft(), DraftAppearance());
    EXPECT_EQ(missing.subtitle(), QStringLiteral("0 apps"));
}

// Setting the id already in use leaves unsaved edits alone; a different id drops them and loads
// the other group's values.
TEST_F(AppListViewModelTest, AnotherGroupGivesAFreshDraft) {
    AppListViewModel model(work.id);
    DraftAppearance draft = model.draft();
    draft.name = QStringLiteral("Edited");
    model.setDraft(draft);
    model.setGroupId(work.id);
    EXPECT_EQ(model.draft(), draft);
    model.setGroupId(play.id);
    EXPECT_EQ(model.draft(), DraftAppearance(play));
    EXPECT_FALSE(model.hasChanges());
}

// An application added from outside (the panel's add tile) while the editor is open.
TEST_F(AppListViewModelTest, AnUneditedDraftFollowsItsGroupAndAnEditedOneWins) {
    // Writes to index 0, so work must stand first in the store. Nothing filters repeats on this
    // path: a second call stores org.outside again, which is how the count of 5 below comes about,
    // 3 + 2.
    auto addFromOutside = [&] {
        QList<AppGroup> groups = store().groups();
        groups[0].apps.append(app("org.outside"));
        store().setGroups(groups);
    };
    {
        SCOPED_TRACE("no edits");
        AppListViewModel model(work.id);
        QSignalSpy changed(&model, &AppListViewModel::changed);
        addFromOutside();
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(model.draft(), DraftAppearance(stored(work.id)));
        EXPECT_FALSE(model.hasChanges());
        // Still unedited: a rename applied afterwards keeps the outside addition.
        DraftAppearance draft = model.draft();
        draft.name = QStringLiteral("Renamed");
        model.setDraft(draft);
        model.applyDraft();
        EXPECT_EQ(ids(stored(work.id).apps),
                  (QStringList{"org.mail", "org.notes", "org.calendar", "org.outside"}));
        // Applied is unedited again.
        addFromOutside();
        EXPECT_FALSE(model.hasChanges());
        EXPECT_EQ(model.draft().apps.size(), 5);
        EXPECT_EQ(model.draft().name, QStringLiteral("Renamed"));
    }
    store().setGroups({work, play});
    {
        SCOPED_TRACE("with edits");
        AppListViewModel model(work.id);
        DraftAppearance draft = model.draft();
        draft.name = QStringLiteral("Renamed");
        model.setDraft(draft);
        addFromOutside();
        EXPECT_EQ(model.draft(), draft);
        EXPECT_TRUE(model.hasChanges());
        model.applyDraft();
        // The draft was taken before the outside addition, and Apply writes its whole app list.
        // The stored group therefore ends with the three original apps and without org.outside.
        EXPECT_EQ(stored(work.id), draft.appliedTo(work));
    }
    store().setGroups({work, play});
    {
        SCOPED_TRACE("edited to what the store now holds");
        AppListViewModel model(work.id);
        DraftAppearance draft = model.draft();
        draft.apps.append(app("org.outside"));
        model.setDraft(draft);
        // Brings the stored group to the very list the draft was edited to. Being equal ends the
        // edited state although nothing was applied.
        addFromOutside();
        EXPECT_FALSE(model.hasChanges());
        // From here on it follows again.
        addFromOutside();
        EXPECT_EQ(model.draft(), DraftAppearance(stored(work.id)));
    }
}

}  // namespace
}  // namespace pellora
