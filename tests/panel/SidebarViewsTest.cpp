/*
 * Tests the sidebar's widgets as built and as laid out: their texts, fonts and colour roles, their
 * geometry in both widths, and the pixels of a grab for hover and selection. Other tests act on
 * the widgets and follow the effect through the store and back into rebuilt rows, which shows that
 * a row, its menu and its alert survive the row's own deletion. AddGroupTest adds a form to the
 * header and covers the popover from opening to closing. Tests that read geometry or pixels call
 * settle() first, and changes made from a menu need the main queue run.
 */
#include "panel/EmptyGroupsPlaceholder.h"
#include "panel/PLGroupRow.h"
#include "panel/PLMostUsedRow.h"
#include "panel/PLSettingsButton.h"
#include "panel/SelectedRowBackground.h"
#include "panel/SidebarContextMenu.h"
#include "panel/SidebarHeader.h"
#include "panel/SidebarHeaderButton.h"
#include "panel/SymbolView.h"
#include "panel/ThemedLabel.h"
#include "platform/NotificationCenter.h"
#include "shell/PlainToolTip.h"
#include "shell/SettingsWindow.h"
#include "store/Notifications.h"

#include "SidebarFixture.h"
#include "SidebarHarness.h"
#include "support/QtPrinting.h"
#include "support/Waiting.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using platform::ColorScheme;
using test::SidebarHarness;

// Includes the alpha, as #AARRGGBB, so that a failure message also tells apart colours that differ
// only in opacity.
std::string hex(const QColor& color) {
    return color.name(QColor::HexArgb).toStdString();
}

class SidebarViewsTest : public test::SidebarFixture {
protected:
    // The cast is unchecked: pass only rows whose glyph is a ThemedLabel, such as group rows and
    // the Most Used row. The settings button's glyph is a SymbolView.
    static QString glyphText(const SidebarRow* row) {
        return static_cast<const ThemedLabel*>(row->glyph())->text();
    }
    // Where a child sits in `root`.
    static QRect placed(const QWidget* child, const QWidget* root) {
        // mapTo() needs `root` to be an ancestor of `child`. The result is in the coordinates that
        // samples of a grab of `root` use.
        return QRect(child->mapTo(root, QPoint(0, 0)), child->size());
    }
    // Exposure alone does not mean that posted layout work is done, so the events are processed
    // once more before a caller measures anything.
    static void settle(QWidget& widget) {
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        QApplication::processEvents();
    }
};

TEST_F(SidebarViewsTest, AGroupRowShowsItsTextsVerbatimInTheirFonts) {
    // The name holds both a tag and an entity, so reading it as rich text at some point would
    // change what comes out.
    AppGroup group =
        AppGroup::created(QStringLiteral("<b>Work</b> &amp; play"), QStringLiteral("\U0001F4BC"));
    PLGroupRow row(group, 3);
    EXPECT_EQ(glyphText(&row), QStringLiteral("\U0001F4BC"));
    EXPECT_EQ(row.glyph()->font().family(), QStringLiteral("Noto Color Emoji"));
    EXPECT_EQ(row.glyph()->font().pixelSize(), 16);
    EXPECT_EQ(row.title()->text(), group.name);
    EXPECT_EQ(row.title()->font().pixelSize(), 13);
    EXPECT_EQ(row.title()->font().weight(), QFont::Normal);
    EXPECT_EQ(row.title()->colorRole(), &PLTheme::text);
    EXPECT_EQ(row.hint()->text(), QStringLiteral("Ctrl+3"));
    EXPECT_EQ(row.hint()->font().pixelSize(), 12);
    EXPECT_TRUE(QFontInfo(row.hint()->font()).fixedPitch());
    EXPECT_EQ(row.hint()->colorRole(), &PLTheme::text2);
    EXPECT_EQ(row.toolTip(), plainToolTip(QStringLiteral("Ctrl+3")));

    row.setSelected(true);
    EXPECT_EQ(row.title()->font().weight(), QFont::DemiBold);

    // Without a digit: no hint, and the help text is the name, shown as written.
    row.setShortcutDigit(std::nullopt);
    EXPECT_TRUE(row.hint()->isHidden());
    EXPECT_EQ(row.toolTip(), plainToolTip(group.name));
    // The tool tip has to be rich text itself, with the name escaped inside it. Qt guesses the
    // format from the text, and a bare name with a tag in it would be taken for markup.
    EXPECT_TRUE(Qt::mightBeRichText(row.toolTip()));
    EXPECT_TRUE(row.toolTip().contains(group.name.toHtmlEscaped()));

    PLMostUsedRow mostUsed;
    // The second code point is the variation selector that asks for the coloured emoji form of the
    // star.
    EXPECT_EQ(glyphText(&mostUsed), QStringLiteral("\u2B50\uFE0F"));
    EXPECT_EQ(mostUsed.title()->text(), QStringLiteral("Most Used"));
    // This row has no hint label at all, so code that walks over mixed rows has to test hint() for
    // null.
    EXPECT_EQ(mostUsed.hint(), nullptr);
}

TEST_F(SidebarViewsTest, TheHeaderSettingsButtonAndPlaceholderShowTheirTexts) {
    SidebarHeader header;
    EXPECT_EQ(header.title()->text(), QStringLiteral("Groups"));
    EXPECT_EQ(header.title()->font().pixelSize(), 12);
    EXPECT_EQ(header.title()->font().weight(), QFont::DemiBold);
    EXPECT_EQ(header.title()->colorRole(), &PLTheme::text2);
    EXPECT_EQ(header.toggle()->symbolView()->symbol(), QStringLiteral("sidebar.left"));
    EXPECT_EQ(header.addButton()->symbolView()->symbol(), QStringLiteral("plus"));
    EXPECT_EQ(header.addButton()->toolTip(), plainToolTip(QStringLiteral("New Group")));
    EXPECT_EQ(header.height(), 44);

    PLSettingsButton settings;
    EXPECT_EQ(static_cast<SymbolView*>(settings.glyph())->symbol(), QStringLiteral("gearshape"));
    EXPECT_EQ(static_cast<SymbolView*>(settings.glyph())->pointSize(), 14);
    EXPECT_EQ(settings.title()->text(), QStringLiteral("Settings"));
    EXPECT_EQ(settings.hint()->text(), QStringLiteral("Ctrl+,"));
    EXPECT_EQ(settings.toolTip(), plainToolTip(QStringLiteral("Open Settings (Ctrl+,)")));
    // The row is 31 high inside insets of 8 and 6.
    EXPECT_EQ(settings.height(), 43);
    // Height: 6 + 31 + 6 = 43. Width: of 200, an inset of 8 on either side leaves 184.
    settings.resize(200, settings.height());
    EXPECT_EQ(settings.rowRect(), QRect(8, 6, 184, 31));

    EmptyGroupsPlaceholder placeholder;
    EXPECT_EQ(placeholder.symbol()->symbol(), QStringLiteral("tray"));
    EXPECT_EQ(placeholder.symbol()->pointSize(), 36);
    EXPECT_EQ(placeholder.symbol()->colorRole(), &PLTheme::text3);
    EXPECT_EQ(placeholder.title()->text(), QStringLiteral("No groups yet"));
    EXPECT_EQ(placeholder.title()->colorRole(), &PLTheme::text2);
    EXPECT_EQ(placeholder.line()->text(), QStringLiteral("Open Settings to add groups and apps."));
    EXPECT_EQ(placeholder.line()->colorRole(), &PLTheme::text3);
}

// Rows blend hoverBG in over 0.12 s, never over a selected row; the header's buttons switch at
// once, symbol and square together.
TEST_F(SidebarViewsTest, HoveringBlendsRowsAndSwitchesHeaderButtons) {
    const QList<AppGroup> groups = setGroups({"Work", "Play"});
    SidebarHarness sidebar(store(), ColorScheme::light);
    sidebar.selected = groups[1].id;
    // The constructor has already built the rows with nothing selected; building them again
    // applies the selection.
    sidebar.rebuild();
    settle(sidebar);
    const PLTheme theme = plTheme(&sidebar);
    PLGroupRow* work = sidebar.row(QStringLiteral("Work"));
    PLGroupRow* play = sidebar.row(QStringLiteral("Play"));
    // Four pixels in from the left edge, at half height. In a row this lies inside the padding of
    // 10 before the glyph, so the sample is background only.
    auto sample = [&](QWidget* widget) {
        const QRect r = placed(widget, &sidebar);
        return sidebar.grab().toImage().pixelColor(r.left() + 4, r.center().y());
    };
    const QColor plain = sample(work);
    const QColor selected = sample(play);

    for (PLGroupRow* row : {work, play}) {
        // The events are sent straight to the rows, so the place of the real pointer does not
        // matter and both rows can be hovered together.
        QEnterEvent enter(QPointF(20, 15), QPointF(20, 15), row->mapToGlobal(QPointF(20, 15)));
        QApplication::sendEvent(row, &enter);
        EXPECT_TRUE(row->isHovered());
    }
    EXPECT_TRUE(test::waitUntil([&] { return sample(work) != plain; }));
    // The wait above only shows that the blend has begun. 200 ms is longer than its 120 ms, so the
    // exact comparison below sees the final colour.
    QTest::qWait(200);
    // The expected colour comes from painting hoverBG over the plain colour with QPainter, so that
    // it is rounded in the way the widget's own painting is.
    QImage blended(1, 1, QImage::Format_ARGB32);
    blended.fill(plain);
    {
        QPainter painter(&blended);
        painter.fillRect(blended.rect(), theme.hoverBG);
    }
    EXPECT_EQ(sample(work), blended.pixelColor(0, 0));
    // "Play" was hovered too, but as the selected row it has to keep its colour.
    EXPECT_EQ(sample(play), selected);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(work, &leave);
    EXPECT_TRUE(test::waitUntil([&] { return sample(work) == plain; }));

    SidebarHeaderButton* add = sidebar.header->addButton();
    const QColor idle = sample(add);
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), add->mapToGlobal(QPointF(4, 4)));
    QApplication::sendEvent(add, &enter);
    EXPECT_EQ(add->symbolView()->colorRole(), &PLTheme::text);
    // Grabbed right after the event with no wait in between, so a button that faded like the rows
    // would not pass the checks here.
    EXPECT_NE(sample(add), idle);
    QApplication::sendEvent(add, &leave);
    EXPECT_EQ(add->symbolView()->colorRole(), &PLTheme::text2);
    EXPECT_EQ(sample(add), idle);
}

TEST_F(SidebarViewsTest, ALongNameIsCutAtTheTailOnOneLine) {
    AppGroup group = AppGroup::created(QStringLiteral("A very long group name\nthat goes on"),
                                       QStringLiteral("📁"));
    SidebarHarness sidebar(store(), ColorScheme::light);
    // Placed by hand, outside the layout and `rows`, at the size an expanded row has. It is made
    // before settle() so that it is shown together with its parent.
    auto* row = new PLGroupRow(group, 1, &sidebar);
    row->setGeometry(8, 100, 184, 31);
    settle(sidebar);
    // The text as drawn, not the full name: the line break has to be gone and the ellipsis has to
    // stand at the end.
    const QString shown = row->title()->shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("A very"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QLatin1Char('\n')));
}

// Expanded rows are padded by 10 and start at the leading edge; collapsed, the column is 44
// wide and every row, the header and the settings button show only their glyph, centred.
TEST_F(SidebarViewsTest, CollapsedTheColumnShowsOnlyCentredGlyphs) {
    setGroups({"Work", "Play"});
    SidebarHarness sidebar(store(), ColorScheme::light);
    settle(sidebar);
    PLGroupRow* work = sidebar.row(QStringLiteral("Work"));
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(sidebar.width(), 200);
    EXPECT_EQ(placed(work, &sidebar), QRect(8, placed(work, &sidebar).y(), 184, 31));
    // 18 is the list's margin of 8 plus the row's padding of 10.
    EXPECT_EQ(placed(work->glyph(), &sidebar).left(), 18);
    EXPECT_TRUE(work->title()->isVisible());
    EXPECT_TRUE(work->hint()->isVisible());
    EXPECT_TRUE(sidebar.header->title()->isVisible());
    EXPECT_TRUE(sidebar.header->addButton()->isVisible());
    EXPECT_EQ(placed(sidebar.header->toggle(), &sidebar).left(), 166);
    EXPECT_EQ(placed(sidebar.header->addButton(), &sidebar).left(), 136);
    EXPECT_FALSE(sidebar.header->toggle()->symbolView()->isMirrored());
    EXPECT_EQ(sidebar.header->toggle()->toolTip(),
              plainToolTip(QStringLiteral("Collapse sidebar")));

    // The click goes through expandedChanged to setExpanded() and leaves the store alone, so no
    // rebuild happens and `work` stays valid below.
    QTest::mouseClick(sidebar.header->toggle(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(sidebar.header->isExpanded());
    EXPECT_EQ(sidebar.width(), 44);
    // The element type is spelled out because the three pointers are of different classes, and a
    // bare list could not settle on one.
    for (SidebarRow* row :
         std::initializer_list<SidebarRow*>{work, sidebar.mostUsed, sidebar.settings}) {
        SCOPED_TRACE(row->metaObject()->className());
        EXPECT_FALSE(row->title()->isVisible());
        if (row->hint()) {
            EXPECT_FALSE(row->hint()->isVisible());
        }
        EXPECT_TRUE(row->glyph()->isVisible());
        // 44 less 22 leaves 11 on either side. QRect::center() rounds down, so (11 + 32) / 2 gives
        // 21.
        EXPECT_EQ(placed(row->glyph(), &sidebar).center().x(), 21);  // 22 wide: 11..32
        EXPECT_EQ(placed(row->glyph(), &sidebar).width(), 22);
    }
    // The list's margins of 8 stay when collapsed: 44 - 8 - 8 = 28.
    EXPECT_EQ(placed(work, &sidebar).width(), 28);
    EXPECT_FALSE(sidebar.header->title()->isVisible());
    EXPECT_FALSE(sidebar.header->addButton()->isVisible());
    EXPECT_TRUE(sidebar.header->toggle()->symbolView()->isMirrored());
    EXPECT_EQ(placed(sidebar.header->toggle(), &sidebar), QRect(5, 10, 28, 28));
    EXPECT_EQ(sidebar.header->toggle()->toolTip(), plainToolTip(QStringLiteral("Expand sidebar")));
}

// Samples of a grab: dark gives a border and no shadow; light a shadow under the row and no
// border.
TEST_F(SidebarViewsTest, TheSelectedRowHasABorderInDarkAndAShadowInLight) {
    for (ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        const bool dark = scheme == ColorScheme::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        // The groups are made anew for each scheme, so the selection uses the identifiers of this
        // round.
        const QList<AppGroup> groups = setGroups({"Work"});
        SidebarHarness sidebar(store(), scheme);
        sidebar.selected = groups[0].id;
        sidebar.rebuild();
        settle(sidebar);
        PLGroupRow* row = sidebar.rows.front();
        ASSERT_TRUE(row->isSelected());
        // The selected background fades in. Before full opacity, border, shadow and fill would all
        // be sampled too weak.
        ASSERT_TRUE(test::waitUntil([&] { return row->selectedBackground()->opacity() == 1; }));
        QApplication::processEvents();

        const QImage shot = sidebar.grab().toImage();
        const QRect r = placed(row, &sidebar);
        // Four points: the row's outermost column, a spot well inside it, 2 pixels under it where
        // a shadow would fall, and 12 pixels under it, clear of the shadow.
        const QColor edge = shot.pixelColor(r.left(), r.center().y());
        const QColor inside = shot.pixelColor(r.left() + 20, r.center().y() + 8);
        const QColor below = shot.pixelColor(r.center().x(), r.bottom() + 2);
        const QColor outside = shot.pixelColor(r.center().x(), r.bottom() + 12);
        if (dark) {
            // The margin of 2 in lightness keeps a mere rounding difference from passing as a
            // border; the shadow check below uses the same margin.
            EXPECT_GT(edge.lightness(), inside.lightness() + 2) << hex(edge) << " " << hex(inside);
            EXPECT_EQ(below, outside);
        } else {
            EXPECT_EQ(edge, inside);
            EXPECT_LT(below.lightness(), outside.lightness() - 2)
                << hex(below) << " " << hex(outside);
        }
        const PLTheme theme = PLTheme::resolved(scheme, false);
        QImage fill(1, 1, QImage::Format_ARGB32);
        // The fill should equal selBG laid once over the bare panel colour. `outside` supplies
        // that colour, so the sidebar's own tint is already included.
        fill.fill(outside);
        {
            QPainter painter(&fill);
            painter.fillRect(fill.rect(), theme.selBG);
        }
        EXPECT_EQ(inside, fill.pixelColor(0, 0));
    }
}

TEST_F(SidebarViewsTest, TheDestructiveEntryIsRedAndEachEntryHasItsSymbol) {
    AppGroup group = AppGroup::created(QStringLiteral("Work"), QStringLiteral("💼"));
    group.isPinned = true;
    PLGroupRow row(group, 1);
    SidebarContextMenu* menu = row.makeContextMenu();
    QStringList titles;
    for (QAction* action : menu->actions()) {
        // A separator has no title, so it is written as "-" to let the comparison cover its
        // position too.
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        if (!action->isSeparator()) {
            EXPECT_FALSE(action->icon().isNull());
        }
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Unpin"), QStringLiteral("-"),
                                   QStringLiteral("Delete Group")}));
    EXPECT_FALSE(SidebarContextMenu::isDestructive(menu->actions()[0]));
    // Index 2, since the separator takes index 1.
    EXPECT_TRUE(SidebarContextMenu::isDestructive(menu->actions()[2]));
    // The action carries its symbol's name as data, next to the icon made for it.
    EXPECT_EQ(menu->actions()[2]->data().toString(), QStringLiteral("trash"));
}

// Returns null when the menu has no such title. The callers trigger the result directly, so a
// title has to match the menu's text exactly.
QAction* entry(SidebarContextMenu* menu, const QString& title) {
    for (QAction* action : menu->actions()) {
        if (action->text() == title) {
            return action;
        }
    }
    return nullptr;
}

// The sidebar rebuilds its rows at once on every store change; a row's own menu must still
// survive what it asked for (the sanitizer sees any use of a deleted row).
TEST_F(SidebarViewsTest, RowsSurviveTheirOwnPinAndDelete) {
    setGroups({"Work", "Play"});
    SidebarHarness sidebar(store(), ColorScheme::light);
    settle(sidebar);

    SidebarContextMenu* menu = sidebar.row(QStringLiteral("Work"))->makeContextMenu();
    entry(menu, QStringLiteral("Pin"))->trigger();
    // Triggering must only queue the change. Made at once, it would rebuild the sidebar and delete
    // the row while its menu is still handling the trigger.
    EXPECT_FALSE(store().groups()[0].isPinned) << "changed inside the menu";
    dispatch.runMainQueue();
    EXPECT_TRUE(store().groups()[0].isPinned);
    // The row that owned the menu was deleted by the rebuild, so it is looked up again. The new
    // row is built from the stored group and therefore offers the opposite entry.
    ASSERT_NE(sidebar.row(QStringLiteral("Work")), nullptr);
    EXPECT_EQ(sidebar.row(QStringLiteral("Work"))->makeContextMenu()->actions()[0]->text(),
              QStringLiteral("Unpin"));

    // 1 is Cancel: the alert is shown when the queue runs, and both groups stay.
    alerts.answer(1);
    entry(sidebar.row(QStringLiteral("Play"))->makeContextMenu(), QStringLiteral("Delete Group"))
        ->trigger();
    dispatch.runMainQueue();
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("Work"), QStringLiteral("Play")}));

    alerts.answer(0);
    entry(sidebar.row(QStringLiteral("Play"))->makeContextMenu(), QStringLiteral("Delete Group"))
        ->trigger();
    dispatch.runMainQueue();
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("Work")});
    EXPECT_EQ(sidebar.row(QStringLiteral("Play")), nullptr);
    // One alert for the cancelled attempt and one for the confirmed one; pinning asked nothing.
    ASSERT_EQ(alerts.shown().size(), 2u);
    EXPECT_EQ(alerts.shown().back().message, QStringLiteral("Delete “Play”?"));
    // The alert belongs to the row's window, so it stacks above the panel.
    EXPECT_EQ(alerts.shown().back().parent.data(), &sidebar);

    // The row's own calls, made at once, leave it free to go as well.
    sidebar.row(QStringLiteral("Work"))->togglePin();
    // No queue is run here: unlike the menu's entries, togglePin() changes the store before it
    // returns.
    EXPECT_FALSE(store().groups()[0].isPinned);
    // Looked up afresh, because togglePin() made the sidebar delete the row it was called on.
    sidebar.row(QStringLiteral("Work"))->deleteGroup();
    EXPECT_TRUE(store().groups().isEmpty());
    EXPECT_TRUE(sidebar.rows.empty());
}

// A store change while the alert is up rebuilds the rows; the answer still applies.
TEST_F(SidebarViewsTest, ARebuildDuringTheAlertLeavesTheAnswerStanding) {
    class RebuildingAlerts : public Alerts {
    public:
        explicit RebuildingAlerts(ConfigManager& store) : store_(store) {}
        int run(const Alert&) override {
            // Writing the same groups back still announces a change, so the row that opened the
            // alert is deleted while its confirmDelete() is waiting for the answer.
            store_.setGroups(store_.groups());
            return 0;
        }

    private:
        ConfigManager& store_;
    };
    setGroups({"Work"});
    // Takes the place of the fixture's scripted alerts; this test does not use `alerts` after it.
    services.install<Alerts>(std::make_unique<RebuildingAlerts>(store()));
    SidebarHarness sidebar(store(), ColorScheme::light);
    // The constructor has already rebuilt once, so the count is taken relative to this.
    const int before = sidebar.rebuilds;
    sidebar.rows.front()->confirmDelete();
    // One rebuild comes from inside the alert and one from the deletion. The second shows that the
    // answer was carried out after the asking row was gone.
    EXPECT_EQ(sidebar.rebuilds, before + 2);
    EXPECT_TRUE(store().groups().isEmpty());
}

TEST_F(SidebarViewsTest, SettingsClosesThePanelBeforeTheWindowShows) {
    // Both callbacks write to one list, so the comparison checks their order and not only that
    // each ran.
    QStringList journal;
    auto token = platform::NotificationCenter::shared().addObserver(
        closePanelNotification,
        [&](const platform::Notification&) { journal.append(QStringLiteral("closePanel")); });
    std::unique_ptr<QWidget> window;
    SettingsWindowRegistry::shared().setWindowFactory([&] {
        journal.append(QStringLiteral("window"));
        window = std::make_unique<QWidget>();
        // The factory hands out a plain pointer; the window stays owned by the test's unique_ptr.
        return window.get();
    });
    SidebarHarness sidebar(store(), ColorScheme::light);
    settle(sidebar);
    // Aimed at the centre of the inner row, because only that part of the widget reacts to a
    // click.
    QTest::mouseClick(sidebar.settings, Qt::LeftButton, {}, sidebar.settings->rowRect().center());
    EXPECT_EQ(journal, (QStringList{QStringLiteral("closePanel"), QStringLiteral("window")}));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());

    // The inset around the row is not part of the button.
    journal.clear();
    QTest::mouseClick(sidebar.settings, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(journal.isEmpty());

    // Ctrl+, in the panel's window does what the hint says.
    window->hide();
    // A shortcut is matched against the active window, so the key is sent only once the sidebar is
    // active.
    sidebar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sidebar));
    QTest::keyClick(&sidebar, Qt::Key_Comma, Qt::ControlModifier);
    // No second "window" entry: the factory is not asked again, and the hidden window is shown
    // once more.
    EXPECT_EQ(journal, (QStringList{QStringLiteral("closePanel")}));
    EXPECT_TRUE(window->isVisible());
    // The centre is shared by the whole process and the observer refers to the local journal, so
    // it has to be removed before the test returns.
    platform::NotificationCenter::shared().removeObserver(token);
}

// The popover's form: a stand-in that adds the group it was given.
class AddGroupTest : public SidebarViewsTest {
protected:
    AddGroupTest() : sidebar(store(), ColorScheme::light) {
        sidebar.header->setOnCreate([this](const AppGroup& group) {
            created.append(group.name);
            // Set before the group is added: addGroup() changes the store, the sidebar rebuilds at
            // once, and the new row reads the selection while it is being built.
            sidebar.selected = group.id;
            store().addGroup(group);
        });
        sidebar.header->setFormFactory(
            [this](std::function<void(const AppGroup&)> onAdd, std::function<void()> dismiss) {
                auto* form = new QWidget;
                add = new QPushButton(QStringLiteral("Add Group"), form);
                add->setGeometry(10, 10, 120, 30);
                form->setMinimumSize(300, 160);
                // The callback is captured by copy, since the factory's parameters are gone by the
                // time the button is clicked.
                QObject::connect(add, &QPushButton::clicked, [onAdd] {
                    onAdd(AppGroup::created(QStringLiteral("New"), QStringLiteral("📁")));
                });
                // Kept so that a test can call it the way a Cancel button in the form would.
                dismissForm = dismiss;
                return form;
            });
        settle(sidebar);
    }

    void openPopover() {
        QTest::mouseClick(sidebar.header->addButton(), Qt::LeftButton);
        ASSERT_TRUE(sidebar.header->showsNewGroup());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sidebar.header->popover()));
    }

    // As a member of the derived class it is destroyed before the fixture's own members, so the
    // store is still there when it goes.
    SidebarHarness sidebar;
    QStringList created;
    // A guarded pointer, because the button belongs to the form and becomes null when the form is
    // deleted.
    QPointer<QPushButton> add;
    std::function<void()> dismissForm;
};

TEST_F(AddGroupTest, AddingStoresTheGroupWithTheLowestFreeDigitAndCloses) {
    const QList<AppGroup> groups = setGroups({"Work", "Play"});
    // Digits 1 and 3 are taken, with 2 left free between them. The new group has to get 2, not 4,
    // as the lookup of value(2) checks below.
    store().setGroupShortcuts({{1, groups[0].id}, {3, groups[1].id}});
    openPopover();
    Popover* popover = sidebar.header->popover();
    EXPECT_EQ(popover->placement(), Popover::Placement::below);
    const QRect anchor(sidebar.header->addButton()->mapToGlobal(QPoint(0, 0)),
                       sidebar.header->addButton()->size());
    // QRect's centre rounds down and its bottom is the last row inside. For a width of 28 the
    // centre is 13 from the left, so adding 1 gives the true middle, and bottom plus 1 is the
    // lower edge.
    EXPECT_EQ(popover->mapToGlobal(popover->arrowTip().toPoint()),
              QPoint(anchor.center().x() + 1, anchor.bottom() + 1));

    QDir().mkpath(QStringLiteral(PELLORA_SCREENSHOTS_DIR));
    EXPECT_TRUE(
        popover->grab().save(QStringLiteral(PELLORA_SCREENSHOTS_DIR "/sidebar-popover.png")));

    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(created, QStringList{QStringLiteral("New")});
    ASSERT_EQ(store().groups().size(), 3);
    // A new group goes to the end of the list, so the last one is the one just made.
    const AppGroup made = store().groups().back();
    EXPECT_EQ(made.name, QStringLiteral("New"));
    EXPECT_EQ(store().groupShortcuts().value(2), made.id);
    EXPECT_EQ(sidebar.selected, made.id);
    EXPECT_TRUE(sidebar.row(QStringLiteral("New"))->isSelected());
    EXPECT_FALSE(sidebar.header->showsNewGroup());
    // The header reports the form as closed at once, while the popover object may take some turns
    // of the event loop to go; hence a wait here and none above.
    EXPECT_TRUE(test::waitUntil([&] { return sidebar.header->popover() == nullptr; }));
}

TEST_F(AddGroupTest, EscapeAndCancelCloseWithoutAGroup) {
    setGroups({"Work"});
    openPopover();
    // Sent to the button inside the form and not to the popover, so Escape has to work from within
    // the content.
    QTest::keyClick(add, Qt::Key_Escape);
    EXPECT_FALSE(sidebar.header->showsNewGroup());

    // Opening again also shows that closing by Escape left the header ready for another popover.
    openPopover();
    dismissForm();
    EXPECT_FALSE(sidebar.header->showsNewGroup());
    EXPECT_TRUE(created.isEmpty());
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("Work")});
}

// The click on the add button that closes the popover does not open it again.
TEST_F(AddGroupTest, TheClosingClickOnTheAddButtonDoesNotReopen) {
    openPopover();
    // Guarded, since the press below closes the popover and may delete it.
    QPointer<Popover> first = sidebar.header->popover();
    const QPoint onButton = first->mapFromGlobal(
        sidebar.header->addButton()->mapToGlobal(sidebar.header->addButton()->rect().center()));
    // An open popup receives presses made outside it as well. The press is therefore sent to the
    // popover, at the add button's position expressed in the popover's coordinates.
    QTest::mousePress(first, Qt::LeftButton, {}, onButton);
    QApplication::processEvents();
    EXPECT_FALSE(sidebar.header->showsNewGroup());
    // The press is not handed on to the button, so its release clicks nothing.
    EXPECT_FALSE(sidebar.header->addButton()->isDown());
    // The release goes to the button itself. A button that is not down does not count it as a
    // click, so the popover stays closed.
    QTest::mouseRelease(sidebar.header->addButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(sidebar.header->showsNewGroup());
    EXPECT_TRUE(created.isEmpty());
}

TEST_F(SidebarViewsTest, Screenshots) {
    setGroups({"*Work", "Creative", "Utilities", "A name long enough to be cut"});
    // A copy is edited and written back. The identifiers stay the same, so groups[1].id still
    // picks "Creative" for the selection below.
    QList<AppGroup> groups = store().groups();
    groups[0].emoji = QStringLiteral("💼");
    groups[1].emoji = QStringLiteral("🎨");
    groups[2].emoji = QStringLiteral("🛠️");
    store().setGroups(groups);
    QDir().mkpath(QStringLiteral(PELLORA_SCREENSHOTS_DIR));
    // Two schemes in two widths give four images, such as sidebar-light-expanded.png and
    // sidebar-dark-collapsed.png.
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        for (bool expanded : {true, false}) {
            SidebarHarness sidebar(store(), scheme);
            sidebar.selected = groups[1].id;
            sidebar.rebuild();
            // Comes after rebuild() and before settle(), so the window is first shown at the width
            // being pictured.
            sidebar.setExpanded(expanded);
            settle(sidebar);
            // Waits out the selection's fade, so that the picture shows it at full strength.
            ASSERT_TRUE(test::waitUntil([&] {
                return sidebar.row(QStringLiteral("Creative"))->selectedBackground()->opacity() ==
                       1;
            }));
            const QString name =
                QStringLiteral("sidebar-%1-%2.png")
                    .arg(scheme == ColorScheme::dark ? QStringLiteral("dark")
                                                     : QStringLiteral("light"),
                         expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
            const QImage shot = sidebar.grab().toImage();
            EXPECT_TRUE(shot.save(QStringLiteral(PELLORA_SCREENSHOTS_DIR "/") + name))
                << name.toStdString();
        }
    }
}

}  // namespace
}  // namespace pellora
