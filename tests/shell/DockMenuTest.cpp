/*
 * Checks what the dock menu contains and what its entries do. DockMenu builds a list of plain
 * entries from the groups, and fill() turns that list into a QMenu; the first tests look at the
 * entries, the last one triggers real actions and reads their effects from the fake workspace.
 * Opening a group is delayed work, so the fake clock must be advanced before its requests can be
 * compared.
 */
#include "shell/DockMenu.h"

#include "fakes/FakeDispatch.h"
#include "fakes/FakeRunningApplication.h"
#include "fakes/FakeWindowControl.h"
#include "fakes/FakeWorkspace.h"
#include "shell/IconProvider.h"
#include "support/QtPrinting.h"
#include "support/TestContext.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using Kind = DockMenuEntry::Kind;

AppGroup group(const char* name, const char* emoji, QStringList ids) {
    QList<AppItem> apps;
    for (const QString& id : ids) {
        apps.append({id.section(QLatin1Char('.'), -1), id});
    }
    return AppGroup::created(QString::fromUtf8(name), QString::fromUtf8(emoji), apps);
}

QList<Kind> kinds(const QList<DockMenuEntry>& entries) {
    QList<Kind> list;
    for (const DockMenuEntry& entry : entries) {
        list.append(entry.kind);
    }
    return list;
}

class DockMenuTest : public test::ContextTest {
protected:
    DockMenuTest() {
        workspace = &static_cast<test::FakeWorkspace&>(
            services.install<platform::Workspace>(std::make_unique<test::FakeWorkspace>()));
        services.install<platform::WindowControl>(std::make_unique<test::FakeWindowControl>());
        dispatch = &static_cast<test::FakeDispatch&>(
            services.install<platform::Dispatch>(std::make_unique<test::FakeDispatch>()));
        // Mail and Notes have a location; org.example.Gone, used below, has none and stands for an
        // uninstalled application.
        workspace->install(QStringLiteral("org.example.Mail"), QUrl("file:///apps/mail"));
        workspace->install(QStringLiteral("org.example.Notes"), QUrl("file:///apps/notes"));
    }

    test::FakeWorkspace* workspace = nullptr;
    test::FakeDispatch* dispatch = nullptr;
};

TEST_F(DockMenuTest, TheMainProgramOffersOneSubmenuPerGroupInUserOrder) {
    AppGroup work = group("Work", "💼", {"org.example.Mail", "org.example.Notes"});
    const AppGroup empty = group("Empty", "🫙", {});
    const AppGroup play = group("R&D", "🎮", {"org.example.Gone"});
    auto menu = DockMenu::menu(std::nullopt, {work, empty, play});
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->size(), 3);
    EXPECT_EQ((*menu)[0].title, QStringLiteral("💼 Work"));
    EXPECT_EQ((*menu)[1].title, QStringLiteral("🫙 Empty"));
    EXPECT_EQ((*menu)[2].title, QStringLiteral("🎮 R&D"));
    EXPECT_EQ(kinds((*menu)[0].submenu),
              (QList<Kind>{Kind::application, Kind::application, Kind::separator, Kind::openAll,
                           Kind::hideAll, Kind::quitAll}));
    EXPECT_TRUE((*menu)[1].submenu.isEmpty());
    // Index 3 follows from the order above: two applications, the separator, then Open All. The
    // entry carries the group's whole item list.
    const DockMenuEntry& openAll = (*menu)[0].submenu[3];
    EXPECT_EQ(openAll.title, QStringLiteral("Open All"));
    EXPECT_EQ(openAll.items, work.apps);
    EXPECT_EQ((*menu)[0].submenu[1].bundleID, QStringLiteral("org.example.Notes"));

    // Built afresh: a rename shows the next time.
    work.name = QStringLiteral("Office");
    EXPECT_EQ(DockMenu::menu(std::nullopt, {work})->front().title, QStringLiteral("💼 Office"));
    // Without groups there is no menu at all (an empty optional), whereas a group without
    // applications still gets its entry, with an empty submenu.
    EXPECT_FALSE(DockMenu::menu(std::nullopt, {}));
}

TEST_F(DockMenuTest, AStandaloneCopyListsItsOwnGroupFlat) {
    const AppGroup work = group("Work", "💼", {"org.example.Mail"});
    auto menu = DockMenu::menu(work, {group("Other", "x", {})});
    ASSERT_TRUE(menu);
    EXPECT_EQ(kinds(*menu), (QList<Kind>{Kind::application, Kind::separator, Kind::openAll,
                                         Kind::hideAll, Kind::quitAll}));
    // Here the optional is set and its list is empty: a standalone copy has a menu even if its
    // group has no applications.
    EXPECT_TRUE(DockMenu::menu(group("Bare", "x", {}), {})->isEmpty());
}

// Missing icons are loaded into the shared cache once; the menu gets 18-point copies.
TEST_F(DockMenuTest, IconsAreCachedAtTheirSizeAndCopiedSmall) {
    const AppGroup work = group("Work", "💼", {"org.example.Mail", "org.example.Gone"});
    const auto first = DockMenu::groupMenu(work);
    const int lookups = workspace->lookupCount(QStringLiteral("org.example.Mail"));
    EXPECT_EQ(lookups, 1);
    // Pixmap widths are in device pixels: 18 points at a ratio of 2 make 36. Taking the ratio from
    // the icon keeps the check independent of the screen.
    const qreal ratio = first[0].icon.devicePixelRatio();
    EXPECT_EQ(first[0].icon.width(), qRound(DockMenu::iconPoints * ratio));
    EXPECT_EQ(first[1].icon.width(), qRound(DockMenu::iconPoints * ratio));
    const auto cached = IconProvider::shared().cachedIcon(QStringLiteral("org.example.Mail"));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->width(), qRound(IconProvider::iconSize * cached->devicePixelRatio()));

    DockMenu::groupMenu(work);
    EXPECT_EQ(workspace->lookupCount(QStringLiteral("org.example.Mail")), lookups);
    // Gone isn't installed, yet the second build doesn't look it up again, so a miss is remembered
    // too.
    EXPECT_EQ(workspace->lookupCount(QStringLiteral("org.example.Gone")), 1);
}

TEST_F(DockMenuTest, TheRenderedMenuShowsTitlesAsWrittenAndActs) {
    const AppGroup work = group("R&D", "🔬", {"org.example.Mail", "org.example.Notes"});
    QMenu menu;
    DockMenu::fill(menu, *DockMenu::menu(std::nullopt, {work}));
    ASSERT_EQ(menu.actions().size(), 1);
    QAction* top = menu.actions().front();
    // Qt takes a single & in an action's text as the mark of a keyboard mnemonic, so it must be
    // doubled for R&D to appear as written.
    EXPECT_EQ(top->text(), QStringLiteral("🔬 R&&D"));
    QMenu* submenu = top->menu();
    ASSERT_NE(submenu, nullptr);
    ASSERT_EQ(submenu->actions().size(), 6);
    EXPECT_TRUE(submenu->actions()[2]->isSeparator());
    EXPECT_FALSE(submenu->actions()[0]->icon().isNull());

    submenu->actions()[0]->trigger();  // Mail: not running, so it is started
    submenu->actions()[3]->trigger();  // Open All
    // Open All spreads its starts over time; one second covers both. Mail is then listed twice,
    // once for its own entry and once for the group.
    dispatch->advance(1);
    QStringList opened;
    for (const auto& request : workspace->openRequests()) {
        opened.append(request.application.toString());
    }
    EXPECT_EQ(opened,
              (QStringList{"file:///apps/mail", "file:///apps/mail", "file:///apps/notes"}));

    // Mail starts after the menu was built and Quit All still reaches it, so running applications
    // are looked up when the action fires. Notes isn't running and gets no message.
    auto mail = workspace->addRunning(QStringLiteral("org.example.Mail"), 4242);
    workspace->journal()->clear();
    submenu->actions()[5]->trigger();  // Quit All
    EXPECT_EQ(workspace->journal()->calls(), (QStringList{"terminate org.example.Mail 4242"}));
}

}  // namespace
}  // namespace pellora
