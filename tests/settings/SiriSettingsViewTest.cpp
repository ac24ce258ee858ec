/*
 * Checks the pane that teaches launch phrases for groups, from its static text helpers up to real
 * widgets driven by clicks, hover events and store changes. The two plain tests need no fixture;
 * the others build a view on top of a fixture that supplies the services, a fake clock and a fake
 * workspace. Group changes go in through the shared ConfigManager and come out as new row phrases
 * and header text, while copying goes from a row to the system clipboard and starts a timed mark.
 * Fake time moves just when a test advances it, so the mark's end can be checked to a hundredth of
 * a second.
 */
#include "settings/SiriSettingsView.h"

#include "fakes/FakeWorkspace.h"
#include "settings/PaneFixture.h"
#include "settings/SettingsScene.h"
#include "settings/SiriPhraseRow.h"
#include "shell/PelloraShortcuts.h"
#include "shell/Symbols.h"
#include "store/AppGroup.h"
#include "store/ConfigManager.h"
#include "support/QtPrinting.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// Builds a group with a fixed emoji, so that a test varies just the name and the pin, the two
// things that could sway which group serves as the example.
AppGroup group(const QString& name, bool pinned = false) {
    AppGroup made = AppGroup::created(name, QStringLiteral("💼"));
    made.isPinned = pinned;
    return made;
}

TEST(SiriSettingsViewTexts, TheExampleIsTheFirstGroupInStoreOrderAsItIs) {
    // The name comes from position 0 of the list, whatever the pins say: with Design first and a
    // pinned Mail second the answer is still Design. The fallback Work is for an empty list alone,
    // so a first group with an empty name gives an empty text and not Work.
    struct Case {
        const char* what;
        QList<AppGroup> groups;
        const char* name;
    } cases[] = {
        {"no groups", {}, "Work"},
        {"store order", {group(QStringLiteral("Design")), group(QStringLiteral("Mail"))}, "Design"},
        {"a pinned group later",
         {group(QStringLiteral("Design")), group(QStringLiteral("Mail"), true)},
         "Design"},
        {"an empty name", {group(QString()), group(QStringLiteral("Mail"))}, ""},
        {"markup", {group(QStringLiteral("<b>R&D</b>"))}, "<b>R&D</b>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SiriSettingsView::exampleGroupName(c.groups), QString::fromUtf8(c.name));
    }
    // An empty name is put in as it is, which leaves two spaces in a row between the verb and
    // "group".
    EXPECT_EQ(SiriSettingsView::phrase(QStringLiteral("Launch"), QString()),
              QStringLiteral("Launch  group in Pellora"));
    EXPECT_EQ(SiriSettingsView::phrase(QStringLiteral("Fire up"), QStringLiteral("Work")),
              QStringLiteral("Fire up Work group in Pellora"));
    EXPECT_EQ(SiriSettingsView::headerText(QStringLiteral("Work")),
              QStringLiteral("On this computer the actions run from a terminal, a launcher or a "
                             "keyboard shortcut: Pellora --launch-group, --quit-group or "
                             "--show-group with a group's name. \u201CWork\u201D stands for any of "
                             "your group names \u2014 Pellora finds them by name, including after "
                             "renames."));
    EXPECT_EQ(SiriSettingsView::shortcutsURL().toString(), QStringLiteral("shortcuts://"));
}

// The pane teaches the phrases the actions declare: same verbs, same order, same symbols.
TEST(SiriSettingsViewTexts, TheVerbsAreTheActionsPhrasePrefixes) {
    const QList<SiriSettingsView::Command>& commands = SiriSettingsView::commands();
    const QList<PelloraShortcuts::Shortcut> shortcuts = PelloraShortcuts::appShortcuts();
    // A fatal check, because the loop below uses one index for both lists and would read past the
    // end of the shorter one.
    ASSERT_EQ(commands.size(), shortcuts.size());
    for (qsizetype i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i].title.toStdString());
        EXPECT_EQ(commands[i].icon, shortcuts[i].systemImageName);
        // A symbol without a theme icon name would leave that command without an icon to look up.
        EXPECT_FALSE(Symbols::themeIconName(commands[i].icon).isEmpty());
        ASSERT_EQ(commands[i].verbs.size(), shortcuts[i].phrasePrefixes.size());
        for (qsizetype j = 0; j < commands[i].verbs.size(); ++j) {
            // The pane keeps its verbs bare while the actions keep a trailing space, so "Launch"
            // has to equal "Launch " once the space is added. The two phrase functions must then
            // agree on the finished sentence for the same name.
            EXPECT_EQ(commands[i].verbs[j] + QLatin1Char(' '), shortcuts[i].phrasePrefixes[j]);
            EXPECT_EQ(SiriSettingsView::phrase(commands[i].verbs[j], QStringLiteral("Work")),
                      PelloraShortcuts::phrase(shortcuts[i].phrasePrefixes[j],
                                               QStringLiteral("Work"), QStringLiteral("Pellora")));
        }
    }
}

class SiriSettingsViewTest : public test::PaneTest {
protected:
    SiriSettingsViewTest() {
        // The service context takes ownership, and the fixture keeps a plain pointer to the same
        // object so that tests can set its answers and read what it was asked. The downcast holds
        // because the object installed here is a FakeWorkspace.
        workspace = &static_cast<test::FakeWorkspace&>(
            services.install<platform::Workspace>(std::make_unique<test::FakeWorkspace>()));
    }

    // Collects the full phrases in row order from the rows' own data and not from their labels,
    // which add quotation marks and may be shortened.
    static QStringList phrases(const SiriSettingsView& view) {
        QStringList texts;
        for (const SiriPhraseRow* row : view.phraseRows()) {
            texts.append(row->phrase());
        }
        return texts;
    }

    test::FakeWorkspace* workspace = nullptr;
};

TEST_F(SiriSettingsViewTest, ThePhrasesAndHeaderFollowTheFirstGroup) {
    SiriSettingsView view;
    // No groups have been set, so the example is the fallback Work. Three commands with three
    // verbs each give nine rows, and later checks use this order: row 3 is Stop and row 8 is Go
    // to.
    EXPECT_EQ(phrases(view),
              (QStringList{"Launch Work group in Pellora", "Start Work group in Pellora",
                           "Fire up Work group in Pellora", "Stop Work group in Pellora",
                           "End Work group in Pellora", "Wind down Work group in Pellora",
                           "Show Work group in Pellora", "Bring up Work group in Pellora",
                           "Go to Work group in Pellora"}));
    EXPECT_EQ(view.headerTextLabel()->text(), SiriSettingsView::headerText(QStringLiteral("Work")));
    // Plain text format makes a name such as <i>Mail</i> appear letter by letter; under automatic
    // detection QLabel could take it for markup.
    EXPECT_EQ(view.phraseRows()[0]->phraseLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view.headerTextLabel()->textFormat(), Qt::PlainText);

    ConfigManager& store = ConfigManager::shared();
    // The view is already built here, so this and the later store changes test that it updates its
    // existing rows. The pinned Code group comes second and must not take over as the example.
    store.setGroups({group(QStringLiteral("<i>Mail</i>")), group(QStringLiteral("Code"), true)});
    EXPECT_EQ(view.phraseRows()[3]->phrase(), QStringLiteral("Stop <i>Mail</i> group in Pellora"));
    EXPECT_EQ(view.headerTextLabel()->text(),
              SiriSettingsView::headerText(QStringLiteral("<i>Mail</i>")));

    QList<AppGroup> groups = store.groups();
    // A rename in place, with the group's identity and position kept, has to reach the rows too.
    groups[0].name = QStringLiteral("Inbox");
    store.setGroups(groups);
    EXPECT_EQ(view.phraseRows()[8]->phrase(), QStringLiteral("Go to Inbox group in Pellora"));
    // Order alone changes here: Code moves to the front and becomes the example with no name
    // edited.
    groups.swapItemsAt(0, 1);
    store.setGroups(groups);
    EXPECT_EQ(view.phraseRows()[0]->phrase(), QStringLiteral("Launch Code group in Pellora"));
    // Emptying the store brings the fallback back, so the pane does not hold on to the last name
    // it showed.
    store.setGroups({});
    EXPECT_EQ(view.phraseRows()[0]->phrase(), QStringLiteral("Launch Work group in Pellora"));
}

TEST_F(SiriSettingsViewTest, CopyingPutsThePhraseAloneOnTheClipboardAndMarksItForAWhile) {
    SiriSettingsView view;
    view.resize(480, 900);
    view.show();
    SiriPhraseRow* row = view.phraseRows()[1];
    // A known text goes in first, so the later comparison proves that the click replaced it.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    settle();
    // The baseline is read after settling, so the comparison at the end covers what copying does
    // and not what building the view did.
    const int writesBefore = allWrites();
    EXPECT_EQ(row->buttonOpacity(), 0.0);

    row->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Start Work group in Pellora"));
    EXPECT_TRUE(row->isCopied());
    // The pointer is not over the row, so the full opacity checked next comes from the copied mark
    // alone.
    EXPECT_FALSE(row->isHovered());
    EXPECT_EQ(row->buttonOpacity(), 1.0);
    // The mark lasts 1.2 seconds: it must still be there at 1.19 and be gone once another 0.01 has
    // passed.
    dispatch->advance(1.19);
    EXPECT_TRUE(row->isCopied());
    dispatch->advance(0.01);
    EXPECT_FALSE(row->isCopied());
    EXPECT_EQ(row->buttonOpacity(), 0.0);

    // A second copy within the time: the first copy's reset clears the mark of both.
    row->copyPhrase();
    // With the second copy at 0.6, the first reset falls due at 1.2 and the second at 1.8. The
    // mark is gone at 1.2, just 0.6 after the second copy, because a new copy does not cancel or
    // postpone the earlier reset.
    dispatch->advance(0.6);
    row->copyPhrase();
    dispatch->advance(0.6);
    EXPECT_FALSE(row->isCopied());
    // One entry for the click and one for each of the two direct copies: each copy schedules its
    // own reset.
    EXPECT_EQ(dispatch->scheduledDelays(), (std::vector<double>{1.2, 1.2, 1.2}));
    // This reaches 1.8, where the second reset finds the mark already cleared and changes nothing.
    // No timed work may be left behind after it.
    dispatch->advance(0.6);
    EXPECT_FALSE(row->isCopied());
    EXPECT_EQ(dispatch->pendingTimedWork(), 0);
    // The pane stores nothing.
    settle();
    EXPECT_EQ(allWrites(), writesBefore);
}

TEST_F(SiriSettingsViewTest, TheCopyButtonShowsWhileThePointerIsOverTheRow) {
    SiriSettingsView view;
    view.resize(480, 900);
    view.show();
    SiriPhraseRow* row = view.phraseRows()[0];
    EXPECT_EQ(row->copyButton()->toolTip(), QStringLiteral("Copy phrase"));
    EXPECT_EQ(row->copyButton()->accessibleName(), QStringLiteral("Copy phrase"));
    // The picture of the row at rest is compared twice: it must differ while the pointer is over
    // the row and match again, pixel for pixel, after the pointer leaves.
    const QImage away = row->grab().toImage();

    // Events are sent straight to the row, so the test does not depend on where the real pointer
    // is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(row, &enter);
    EXPECT_TRUE(row->isHovered());
    // The hover flag changes at once, but the opacity is waited for, and the picture is taken
    // after it has reached its final value.
    EXPECT_TRUE(test::waitUntil([&] { return row->buttonOpacity() == 1.0; }));
    EXPECT_NE(row->grab().toImage(), away);  // a stronger background too
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    EXPECT_FALSE(row->isHovered());
    EXPECT_TRUE(test::waitUntil([&] { return row->buttonOpacity() == 0.0; }));
    EXPECT_EQ(row->grab().toImage(), away);
}

// On screen the middle of a long phrase gives way; the clipboard gets it whole.
TEST_F(SiriSettingsViewTest, ALongNameIsCutOnScreenOnly) {
    // The name is 30 characters plus 80 times x, 110 in all, too long for one line in a pane 480
    // wide.
    const QString name = QStringLiteral("A group with a very long name ") + QString(80, u'x');
    ConfigManager::shared().setGroups({group(name)});
    SiriSettingsView view;
    view.resize(480, 900);
    view.show();
    SiriPhraseRow* row = view.phraseRows()[0];
    const QString shown = row->phraseLabel()->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("\u201CLaunch A group"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("group in Pellora\u201D"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    // The label's text is itself the shortened string, so measuring it with the label's own font
    // shows that it fits the space it has.
    EXPECT_LE(row->phraseLabel()->fontMetrics().horizontalAdvance(shown),
              row->phraseLabel()->width());
    // A long name must not push the row wider than the pane.
    EXPECT_LE(view.phraseRows()[0]->width(), 480);

    row->copyPhrase();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("Launch ") + name + QStringLiteral(" group in Pellora"));

    // The column stays at most 560 wide however wide the pane; a short name fits whole.
    view.resize(2400, 900);
    EXPECT_TRUE(test::waitUntil([&] { return row->width() > 300; }));
    // The arithmetic gives 560 - 40 - 24 = 496 for the row: the column's limit less 20 on each
    // side and then 12 on each side.
    EXPECT_EQ(row->width(), 560 - 2 * 20 - 2 * 12);
    // In the middle of the pane, its scroll bar aside.
    const int left = row->mapTo(&view, QPoint()).x();
    const int right = view.width() - (left + row->width());
    EXPECT_NEAR(left, right, 40);
    ConfigManager::shared().setGroups({group(QStringLiteral("Mail"))});
    // The quotation marks belong to the label; the phrase itself and the clipboard text do not
    // have them.
    EXPECT_EQ(row->phraseLabel()->text(),
              QStringLiteral("\u201CLaunch Mail group in Pellora\u201D"));
}

TEST_F(SiriSettingsViewTest, OpenShortcutsAsksForTheSchemeAndShowsNothingWhenRefused) {
    // The fake will report that the address could not be opened, the case in which a message might
    // be expected.
    workspace->urlAnswer = false;
    SiriSettingsView view;
    view.show();
    // Taken after the view is shown, so the pane itself is in the list and a new window of any
    // kind would make the two lists differ.
    const QWidgetList before = QApplication::topLevelWidgets();
    view.openShortcutsButton()->click();
    EXPECT_EQ(workspace->openedURLs(), QList<QUrl>{QUrl(QStringLiteral("shortcuts://"))});
    EXPECT_EQ(QApplication::topLevelWidgets(), before);
    EXPECT_FALSE(QApplication::activeModalWidget());
}

TEST_F(SiriSettingsViewTest, Screenshot) {
    ConfigManager::shared().setGroups({group(QStringLiteral("Design"))});
    SiriSettingsView view;
    view.resize(480, 640);
    view.show();
    // Copying first puts the fifth row's copied mark into the picture. The fake clock is not
    // advanced, so the mark cannot run out before either picture is taken.
    view.phraseRows()[4]->copyPhrase();
    QApplication::processEvents();
    QDir().mkpath(QStringLiteral(PELLORA_SCREENSHOTS_DIR));
    EXPECT_TRUE(view.grab().save(QStringLiteral(PELLORA_SCREENSHOTS_DIR "/siri-pane.png")));
    // The same view is recoloured in place, and the events are processed so that its widgets have
    // taken in the new palette before the second picture.
    view.setPalette(SettingsScene::palette(platform::ColorScheme::dark));
    QApplication::processEvents();
    EXPECT_TRUE(view.grab().save(QStringLiteral(PELLORA_SCREENSHOTS_DIR "/siri-pane-dark.png")));
}

}  // namespace
}  // namespace pellora
