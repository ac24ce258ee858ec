/*
 * Opens the application chooser over fake platform services and checks what it lists and what it
 * answers. The fixture registers applications in two fakes, open() starts the chooser and runs the
 * queued work that fills the list, and the tests then act on the dialog's widgets. Answers come
 * through a callback into `answers`, one entry per call, so its size shows whether the chooser
 * answered once, twice or not at all.
 */
#include "shell/AppChooserDialog.h"

#include "fakes/FakeApplicationReader.h"
#include "fakes/FakeDispatch.h"
#include "fakes/FakeFileLocations.h"
#include "fakes/FakeWorkspace.h"
#include "shell/IconProvider.h"
#include "support/QtPrinting.h"
#include "support/TestContext.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <optional>

namespace pellora {
namespace {

using platform::PropertyList;

class AppChooserDialogTest : public test::ContextTest {
protected:
    // The fakes must be installed before the first add(), because the helpers cast the shared
    // services down to the fake types.
    AppChooserDialogTest() {
        services.install<platform::Workspace>(std::make_unique<test::FakeWorkspace>());
        services.install<platform::Dispatch>(std::make_unique<test::FakeDispatch>());
        services.install<platform::FileLocations>(
            std::make_unique<test::FakeFileLocations>(home.root()));
        services.install<platform::ApplicationReader>(
            std::make_unique<test::FakeApplicationReader>());
        // Registered in an order that differs from the order by name, so the sorted list cannot be
        // an accident of insertion.
        add(QStringLiteral("org.example.Zeta"), QStringLiteral("zeta"));
        add(QStringLiteral("org.example.Alpha"), QStringLiteral("Alpha Editor"));
        add(QStringLiteral("org.example.Mid"), QStringLiteral("Mail"));
        // Installed, but its file names no application: not offered.
        workspace().install(QStringLiteral("org.example.Broken"), urlOf("Broken"));
    }

    // The downcast is valid because the constructor installed exactly this type.
    test::FakeWorkspace& workspace() {
        return static_cast<test::FakeWorkspace&>(platform::Workspace::shared());
    }
    // "org.example.Alpha" becomes the file URL of /apps/org.example.Alpha.desktop; the same
    // function builds the expected answers.
    static QUrl urlOf(const QString& id) {
        return QUrl::fromLocalFile(QStringLiteral("/apps/") + id + QStringLiteral(".desktop"));
    }
    // An application needs both entries: the workspace knows where the identifier is installed,
    // and the reader knows which name is found at that location. With the first alone it is left
    // out of the list.
    void add(const QString& id, const QString& name) {
        workspace().install(id, urlOf(id));
        static_cast<test::FakeApplicationReader&>(platform::ApplicationReader::shared())
            .add(urlOf(id), {id, std::nullopt, PropertyList(name)});
    }

    // Opens the chooser as the grid does and lets the list fill.
    AppChooserDialog* open() {
        // The chooser is a temporary that ends with this statement, while the dialog lives on as a
        // child of `parent`, where it is looked up below.
        DialogAppChooser().choose(&parent, [this](bool accepted, const QList<QUrl>& urls) {
            answers.append({accepted, urls});
        });
        // The list is filled by queued work, so without this step the tests would find it empty.
        static_cast<test::FakeDispatch&>(platform::Dispatch::shared()).runUntilIdle();
        auto* dialog = parent.findChild<AppChooserDialog*>();
        return dialog;
    }
    // Hidden rows still count in count(), so they are skipped here to get what the user sees.
    static QStringList names(const QListWidget* list) {
        QStringList shown;
        for (int row = 0; row < list->count(); ++row) {
            if (!list->item(row)->isHidden()) {
                shown.append(list->item(row)->text());
            }
        }
        return shown;
    }

    QWidget parent;
    QList<std::pair<bool, QList<QUrl>>> answers;
};

TEST_F(AppChooserDialogTest, ListsTheInstalledApplicationsByNameWithoutBlocking) {
    AppChooserDialog* dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Choose Apps"));
    EXPECT_FALSE(dialog->isModal());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->addButton()->text(), QStringLiteral("Add"));
    // Nothing is selected yet, so there is nothing to add.
    EXPECT_FALSE(dialog->addButton()->isEnabled());
    EXPECT_EQ(names(dialog->list()), (QStringList{"Alpha Editor", "Mail", "zeta"}));
    EXPECT_FALSE(dialog->list()->item(0)->icon().isNull());
    EXPECT_TRUE(answers.isEmpty());
}

TEST_F(AppChooserDialogTest, AddHandsBackTheSelectedLocationsInTheOrderShown) {
    AppChooserDialog* dialog = open();
    ASSERT_TRUE(dialog);
    // Selected from the bottom up, zeta before Alpha Editor, yet the answer has Alpha first: it
    // follows the rows and not the order of selection.
    dialog->list()->item(2)->setSelected(true);
    dialog->list()->item(0)->setSelected(true);
    EXPECT_TRUE(dialog->addButton()->isEnabled());
    QPointer<AppChooserDialog> watched(dialog);
    dialog->addButton()->click();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_TRUE(answers[0].first);
    EXPECT_EQ(answers[0].second,
              (QList<QUrl>{urlOf("org.example.Alpha"), urlOf("org.example.Zeta")}));
    // No event loop is running here, so the deferred deletion has to be delivered by hand before
    // the pointer can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull()) << "the dialog goes when closed";
}

TEST_F(AppChooserDialogTest, TheSearchFieldFiltersByNameAndDropsHiddenSelections) {
    AppChooserDialog* dialog = open();
    ASSERT_TRUE(dialog);
    dialog->list()->item(1)->setSelected(true);  // Mail
    // The blanks are trimmed and case is ignored: "e" matches the E of "Editor" and the e of
    // "zeta" but nothing in "Mail". The selected row is thereby hidden, and Add goes off, so an
    // application out of sight cannot be added by mistake.
    dialog->searchField()->setText(QStringLiteral("  e "));
    EXPECT_EQ(names(dialog->list()), (QStringList{"Alpha Editor", "zeta"}));
    EXPECT_FALSE(dialog->addButton()->isEnabled());
    dialog->searchField()->setText(QStringLiteral("ZET"));
    EXPECT_EQ(names(dialog->list()), (QStringList{"zeta"}));
}

TEST_F(AppChooserDialogTest, CancelAnswersOnceWithNothing) {
    AppChooserDialog* dialog = open();
    ASSERT_TRUE(dialog);
    // A row is selected on purpose: cancelling must not hand it back.
    dialog->list()->item(0)->setSelected(true);
    dialog->reject();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_FALSE(answers[0].first);
    EXPECT_TRUE(answers[0].second.isEmpty());
}

TEST_F(AppChooserDialogTest, FilesChosenByBrowsingAreHandedBackAsTheyAre) {
    AppChooserDialog* dialog = open();
    ASSERT_TRUE(dialog);
    // Neither location is registered in the fakes and the first is not even a desktop entry, so
    // the answer cannot have gone through the list.
    const QList<QUrl> chosen{QUrl::fromLocalFile(QStringLiteral("/opt/tool/Tool.app")),
                             QUrl::fromLocalFile(QStringLiteral("/opt/x.desktop"))};
    dialog->chooseFiles(chosen);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0], std::pair(true, chosen));
}

TEST_F(AppChooserDialogTest, ADialogGoneWithItsParentAnswersNothing) {
    auto owner = std::make_unique<QWidget>();
    DialogAppChooser().choose(owner.get(), [this](bool accepted, const QList<QUrl>& urls) {
        answers.append({accepted, urls});
    });
    // The parent takes the dialog with it before the queued work has run. That work must then cope
    // with the missing dialog, and the callback must stay silent, since whoever asked may be gone
    // too.
    owner.reset();
    static_cast<test::FakeDispatch&>(platform::Dispatch::shared()).runUntilIdle();
    EXPECT_TRUE(answers.isEmpty());
}

}  // namespace
}  // namespace pellora
