/*
 * Checks a list row and its icon thumbnail, with work queues and installed applications replaced
 * by fakes. An icon is looked up in the global queue and handed over in the main queue, so a test
 * decides when it arrives by running them in that order. Icons found once are kept by the shared
 * IconProvider and then need no lookup.
 */
#include "settings/AppRow.h"

#include "fakes/FakeDispatch.h"
#include "fakes/FakeWorkspace.h"
#include "settings/AppIconThumbnail.h"
#include "shell/IconProvider.h"
#include "support/QtPrinting.h"
#include "support/TestContext.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace pellora {
namespace {

class AppRowTest : public test::ContextTest {
protected:
    AppRowTest() {
        dispatch = &static_cast<test::FakeDispatch&>(
            services.install<platform::Dispatch>(std::make_unique<test::FakeDispatch>()));
        workspace = &static_cast<test::FakeWorkspace&>(
            services.install<platform::Workspace>(std::make_unique<test::FakeWorkspace>()));
        const QString png = home.root() + QStringLiteral("/mail.png");
        QImage red(64, 64, QImage::Format_ARGB32);
        red.fill(qRgb(220, 0, 0));
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // save is reported without stopping the test.
        EXPECT_TRUE(red.save(png));
        workspace->install(QStringLiteral("org.example.Mail"), QUrl("file:///apps/mail"),
                           {png, {}});
    }

    // The order matters: the lookup in the global work queues its result for the main thread, so
    // running the main queue first would leave the icon undelivered.
    void finishLoads() {
        dispatch->runGlobalWork();
        dispatch->runMainQueue();
    }

    test::FakeDispatch* dispatch = nullptr;
    test::FakeWorkspace* workspace = nullptr;
};

// The placeholder shows until the lookup, which never runs on the main thread, has finished;
// an application that is not installed then shows the generic icon.
TEST_F(AppRowTest, IconsArriveFromTheBackgroundAndMissingAppsGetTheGenericOne) {
    AppRow installed({QStringLiteral("Mail"), QStringLiteral("org.example.Mail")}, {});
    AppRow missing({QStringLiteral("Gone"), QStringLiteral("org.example.Gone")}, {});
    installed.show();
    missing.show();
    // Running the main queue alone must bring no icon and cause no lookup, which shows that the
    // lookup waits in the global queue.
    dispatch->runMainQueue();
    EXPECT_FALSE(installed.thumbnail()->showsIcon());
    EXPECT_EQ(workspace->lookupCount(QStringLiteral("org.example.Mail")), 0);

    finishLoads();
    ASSERT_TRUE(installed.thumbnail()->showsIcon());
    const QImage& icon = installed.thumbnail()->icon();
    EXPECT_EQ(icon.pixel(icon.width() / 2, icon.height() / 2), qRgb(220, 0, 0));
    ASSERT_TRUE(missing.thumbnail()->showsIcon());
    EXPECT_EQ(missing.thumbnail()->icon(), IconProvider::shared().fallback());
    EXPECT_EQ(installed.thumbnail()->size(), QSize(30, 30));
}

TEST_F(AppRowTest, ALateIconReachesNeitherAGoneRowNorOneShowingAnotherApp) {
    auto row = std::make_unique<AppRow>(
        AppItem{QStringLiteral("Mail"), QStringLiteral("org.example.Mail")},
        std::function<void()>{});
    row->show();
    row.reset();
    finishLoads();
    EXPECT_TRUE(IconProvider::shared().cachedIcon(QStringLiteral("org.example.Mail")));

    AppIconThumbnail thumbnail(QStringLiteral("org.example.Gone"));
    thumbnail.show();
    thumbnail.setBundleID(QStringLiteral("org.example.Mail"));
    // The first half has already cached the icon for org.example.Mail. A result still due for
    // org.example.Gone would be the generic icon, and it must not replace the one for the
    // identifier set last.
    finishLoads();
    ASSERT_TRUE(thumbnail.showsIcon());
    EXPECT_NE(thumbnail.icon(), IconProvider::shared().fallback());
    EXPECT_EQ(thumbnail.bundleID(), QStringLiteral("org.example.Mail"));
}

// A list rebuilt after an edit shows the icons it already has at once, not the placeholder.
TEST_F(AppRowTest, CachedIconsShowWithoutALookup) {
    // Fills the cache directly, so the row finds its icon on being shown. The 0 below says that no
    // background job was queued.
    IconProvider::shared().icon(QStringLiteral("org.example.Mail"));
    AppRow row({QStringLiteral("Mail"), QStringLiteral("org.example.Mail")}, {});
    row.show();
    EXPECT_TRUE(row.thumbnail()->showsIcon());
    EXPECT_EQ(dispatch->runGlobalWork(), 0);
}

TEST_F(AppRowTest, TheRowShowsNameAndIdentifierAsWrittenAndRemoves) {
    int removed = 0;
    // The callback is the row's only effect on removal: one click runs it once, and taking the app
    // out of a list is left to whoever passed it.
    AppRow row({QStringLiteral("<b>Mail</b> & more"), QStringLiteral("org.example.Mail")},
               [&] { ++removed; });
    EXPECT_EQ(row.nameLabel()->text(), QStringLiteral("<b>Mail</b> & more"));
    EXPECT_EQ(row.nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(row.identifierLabel()->text(), QStringLiteral("org.example.Mail"));
    EXPECT_TRUE(row.removeButton()->toolTip().isEmpty());
    EXPECT_FALSE(row.removeButton()->icon().isNull());
    row.removeButton()->click();
    EXPECT_EQ(removed, 1);
}

}  // namespace
}  // namespace pellora
