/*
 * Drives the editor's widget with clicks, key strokes and drag events and compares what it shows
 * with the draft in its model. An edit reaches the draft, the subtitle and the header's buttons at
 * once, but the rows are rebuilt only when the queued main-thread work runs. Tests therefore check
 * the draft first, call runMainQueue on the fixture's dispatch, and look at the rows after that.
 * The store keeps the old group until the apply button is clicked.
 */
#include "settings/AppListView.h"

#include "EditorFixture.h"
#include "fakes/ScriptedAppChooser.h"
#include "settings/AppDropContainer.h"
#include "settings/AppListViewModel.h"
#include "settings/AppRow.h"
#include "settings/GroupIdentityHeader.h"
#include "shell/AdaptedTexts.h"
#include "shell/AppChooser.h"
#include "support/InstalledApplications.h"
#include "support/QtPrinting.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using test::group;

// Reads the row widgets, whereas draftIds reads the model. Between an edit and the next
// runMainQueue the two may differ.
QStringList shownIds(const AppListView& view) {
    QStringList ids;
    for (AppRow* row : view.rows()) {
        ids.append(row->app().bundleID);
    }
    return ids;
}

QStringList draftIds(AppListView& view) {
    QStringList ids;
    for (const AppItem& item : view.model().draft().apps) {
        ids.append(item.bundleID);
    }
    return ids;
}

class AppListViewTest : public test::EditorTest {
protected:
    AppListViewTest() {
        work = group("Work", {"org.mail", "org.notes", "org.calendar"});
        empty = group("Empty");
        store().setGroups({work, empty});
    }

    // Ownership passes through and back to the caller. This overload takes a view built around a
    // model of the test's own; the one below needs just a group id.
    std::unique_ptr<AppListView> show(std::unique_ptr<AppListView> view) {
        view->resize(560, 640);
        view->show();
        return view;
    }
    std::unique_ptr<AppListView> show(const QUuid& id) {
        return show(std::make_unique<AppListView>(id));
    }

    // A drag from elsewhere entering the list, then dropping (or leaving); whether the drop
    // was taken.
    static bool drag(AppListView& view, QMimeData& data, bool drop) {
        QWidget* target = view.dropContainer()->dropTarget();
        const QPoint point(40, 40);
        QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_TRUE(view.model().isDropTargeted());
        if (!drop) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(target, &leave);
            return false;
        }
        QDropEvent dropped(QPointF(point), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                           Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        return dropped.isAccepted();
    }

    AppGroup work;
    AppGroup empty;
};

TEST_F(AppListViewTest, ARowsRemoveButtonTakesItsAppOutOnTheNextTurn) {
    auto view = show(work.id);
    ASSERT_EQ(shownIds(*view), (QStringList{"org.mail", "org.notes", "org.calendar"}));
    // A QPointer turns null when its widget is destroyed, which lets the test tell a row that is
    // still alive from one already deleted.
    QPointer<AppRow> clicked = view->rows()[1];

    QTest::mouseClick(clicked->removeButton(), Qt::LeftButton);
    EXPECT_EQ(draftIds(*view), (QStringList{"org.mail", "org.calendar"}));
    // The row whose button ran is still there until the click is over.
    ASSERT_TRUE(clicked);
    EXPECT_EQ(view->rows().size(), 3);

    dispatch->runMainQueue();
    // Objects given to deleteLater die when their DeferredDelete event is handled. No event loop
    // runs in this test, so those events are sent by hand; without this line the old row would
    // still exist at the check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shownIds(*view), (QStringList{"org.mail", "org.calendar"}));
    EXPECT_FALSE(clicked);
    EXPECT_TRUE(view->header()->applyButton()->isEnabled());
    EXPECT_EQ(stored(work.id).apps.size(), 3);
}

TEST_F(AppListViewTest, ApplyKeepsTheHeaderAndRebuildsRowsLater) {
    auto view = show(work.id);
    view->rows()[0]->removeButton()->click();
    dispatch->runMainQueue();
    // Both pointers are taken before the click, so they show whether applying destroys the button
    // whose handler is running, or the header around it.
    QPointer<QPushButton> apply = view->header()->applyButton();
    QPointer<GroupIdentityHeader> header = view->header();

    apply->click();
    ASSERT_TRUE(apply);
    ASSERT_TRUE(header);
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_EQ(stored(work.id).apps.size(), 2);
    dispatch->runMainQueue();
    EXPECT_EQ(shownIds(*view), (QStringList{"org.notes", "org.calendar"}));
    // Compares addresses: the rebuild after Apply replaces rows but keeps this same header object.
    EXPECT_EQ(view->header(), header.data());
}

TEST_F(AppListViewTest, ApplicationsDroppedFromTheHomeBecomeRows) {
    const QString folder = home.path(QStringLiteral("Downloads"));
    const QString entry = test::writeDesktopEntry(
        folder, QStringLiteral("org.example.Editor.desktop"),
        {QStringLiteral("Type=Application"), QStringLiteral("Name=<i>Editor</i>"),
         QStringLiteral("Exec=false")});
    const QString bundle = test::writeBundle(folder + QStringLiteral("/Foo.app"),
                                             test::BundleSpec(QStringLiteral("org.example.foo")));
    const std::unique_ptr<platform::ApplicationReader> reader =
        platform::ApplicationReader::create(services.context());
    // The view gets a model with the platform's own reader, since the files are really written to
    // disk. The local reader is declared earlier and so outlives the view.
    auto view = show(std::make_unique<AppListView>(
        std::make_unique<AppListViewModel>(work.id, store(), *reader, *standalone, *notices)));

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(entry), QUrl::fromLocalFile(bundle),
                  QUrl::fromLocalFile(entry),
                  QUrl(QStringLiteral("http://example.org/x.desktop"))});
    EXPECT_TRUE(drag(*view, data, true));
    EXPECT_FALSE(view->model().isDropTargeted());
    // The first three entries are the group's own. Of the four dropped URLs two remain: the
    // entry's repeat and the web address add nothing.
    EXPECT_EQ(draftIds(*view).mid(3), (QStringList{"org.example.Editor", "org.example.foo"}));

    dispatch->runMainQueue();
    const QList<AppRow*> rows = view->rows();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[3]->nameLabel()->text(), "<i>Editor</i>");
    // A QLabel guesses its format by default and would show this name in italics. Plain text keeps
    // the tags visible as characters.
    EXPECT_EQ(rows[3]->nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(rows[4]->nameLabel()->text(), "Foo");
}

TEST_F(AppListViewTest, ATextDragLightsTheListUpAndIsRefused) {
    auto view = show(work.id);
    EXPECT_EQ(view->highlightOpacity(), 0);
    QMimeData data;
    // The text looks like a path, but the data carries no URLs. Entering is still accepted, which
    // is what allows the highlight; the refusal comes at the drop.
    data.setText(QStringLiteral("/home/u/Foo.app"));

    QWidget* target = view->dropContainer()->dropTarget();
    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(view->model().isDropTargeted());
    // The fill rises to its tenth of the accent colour.
    EXPECT_TRUE(test::waitUntil([&] { return view->highlightOpacity() >= 0.1 - 1e-9; }));
    EXPECT_TRUE(view->highlight()->isVisible());

    QDropEvent dropped(QPointF(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    EXPECT_FALSE(dropped.isAccepted());
    EXPECT_FALSE(view->model().isDropTargeted());
    // The highlight fades over time, so the test waits for zero, while the drop-targeted flag is
    // already off when the event returns.
    EXPECT_TRUE(test::waitUntil([&] { return view->highlightOpacity() <= 0; }));
    EXPECT_EQ(draftIds(*view).size(), 3);
}

TEST_F(AppListViewTest, MovingARowReordersTheDraftWithoutLightingUp) {
    auto view = show(work.id);
    QSignalSpy targeted(&view->model(), &AppListViewModel::changed);
    // What the list does at the drop of one of its own rows: row 0 goes below the last.
    ASSERT_TRUE(view->list()->model()->moveRow(QModelIndex(), 0, QModelIndex(), 3));
    EXPECT_EQ(draftIds(*view), (QStringList{"org.notes", "org.calendar", "org.mail"}));
    EXPECT_FALSE(view->model().isDropTargeted());
    EXPECT_EQ(view->highlightOpacity(), 0);
    EXPECT_TRUE(view->header()->applyButton()->isEnabled());
    dispatch->runMainQueue();
    EXPECT_EQ(shownIds(*view), (QStringList{"org.notes", "org.calendar", "org.mail"}));
    // Every row still shows its own app after the rebuild.
    for (AppRow* row : view->rows()) {
        EXPECT_EQ(row->nameLabel()->text(), row->app().name);
    }
}

TEST_F(AppListViewTest, AnEmptyGroupShowsTheDropHintUntilAppsArrive) {
    auto view = show(empty.id);
    ASSERT_TRUE(view->emptyState()->isVisible());
    QStringList texts;
    for (QLabel* label : view->emptyState()->findChildren<QLabel*>()) {
        texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains("No Apps"));
    EXPECT_TRUE(texts.contains(adaptedTexts::dropHint.toString()));
    EXPECT_EQ(view->subtitle(), "0 apps");

    reader->add(QUrl::fromLocalFile("/apps/Mail.app"),
                {"org.mail", std::nullopt, platform::PropertyList(QStringLiteral("Mail"))});
    // The hint goes and the subtitle changes without runMainQueue; only the rows have to wait for
    // it.
    view->model().addApps({QUrl::fromLocalFile("/apps/Mail.app")});
    EXPECT_FALSE(view->emptyState()->isVisible());
    EXPECT_EQ(view->subtitle(), "1 app");
}

TEST_F(AppListViewTest, TheAddButtonAddsWhatTheChooserHandsBack) {
    auto& chooser = static_cast<test::ScriptedAppChooser&>(
        services.install<AppChooser>(std::make_unique<test::ScriptedAppChooser>()));
    auto view = show(work.id);
    reader->add(QUrl::fromLocalFile("/apps/Mail.app"),
                {"org.mail", std::nullopt, platform::PropertyList(QStringLiteral("Mail"))});
    reader->add(QUrl::fromLocalFile("/apps/Tool.app"),
                {"org.tool", std::nullopt, platform::PropertyList(QStringLiteral("Tool"))});

    view->header()->addButton()->click();
    ASSERT_EQ(chooser.asked, 1);
    // With false nothing is added, although the URL names an app the group lacks. With true both
    // URLs are read, but org.mail is already there, so the draft grows from 3 to 4.
    chooser.pending(false, {QUrl::fromLocalFile("/apps/Tool.app")});
    EXPECT_EQ(draftIds(*view).size(), 3);
    chooser.pending(true,
                    {QUrl::fromLocalFile("/apps/Mail.app"), QUrl::fromLocalFile("/apps/Tool.app")});
    EXPECT_EQ(draftIds(*view).last(), "org.tool");
    EXPECT_EQ(draftIds(*view).size(), 4);
}

TEST_F(AppListViewTest, TitlesFollowTheDraftAndADeletedGroupLosesItsHeader) {
    auto view = show(work.id);
    QSignalSpy titles(view.get(), &AppListView::titlesChanged);
    EXPECT_EQ(view->title(), "Work");
    EXPECT_EQ(view->subtitle(), "3 apps");
    QTest::keyClicks(view->header()->nameField(), QStringLiteral("s"));
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(titles[0][0].toString(), "Works");
    EXPECT_EQ(titles[0][1].toString(), "3 apps");

    store().setGroups({empty});
    EXPECT_FALSE(view->header()->isVisibleTo(view.get()));
    dispatch->runMainQueue();
    // The draft outlives its deleted group, so its three rows remain even after the rebuild; the
    // header alone is hidden.
    EXPECT_EQ(view->rows().size(), 3);
}

}  // namespace
}  // namespace pellora
