/*
 * Checks how an application's icon is found, scaled and cached. A provider asks the workspace for
 * the application, reads its icon from a file or from the theme, brings it to 64 points, and uses
 * a generic icon when nothing can be read. The fixture writes a small theme and some images in
 * distinct plain colours, so the centre pixel tells which source was used. Most tests use a fake
 * dispatch that holds background work until told to run it; the threading tests use the real one.
 */
#include "shell/IconProvider.h"

#include "fakes/FakeDispatch.h"
#include "fakes/FakeWorkspace.h"
#include "platform/linux/QtDispatch.h"
#include "support/QtPrinting.h"
#include "support/TestContext.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace pellora {
namespace {

using test::FakeWorkspace;

const QRgb kGeneric = qRgb(200, 0, 0);
// The same blue as #0000c8 in bundled.svg, since c8 is 200.
const QRgb kBundled = qRgb(0, 0, 200);

// Creates the folder first, because QImage::save doesn't. A failed ASSERT_TRUE leaves only this
// helper, and the calling test goes on.
void writePng(const QString& path, int size, QRgb colour) {
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, "PNG"));
}

void writeSvg(const QString& path, const char* colour) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                          "<rect width=\"16\" height=\"16\" fill=\"") +
               colour + "\"/></svg>");
}

// The images are filled with one colour, so the middle keeps it after scaling, away from any
// blending at the edges. For 64 pixels this reads (32, 32).
QRgb centre(const QImage& image) {
    return image.pixel(image.width() / 2, image.height() / 2);
}

// A theme holding the generic application icon, and applications installed in a fake workspace.
class IconProviderTest : public test::ContextTest {
protected:
    IconProviderTest() {
        icons = home.root() + QStringLiteral("/icons");
        QDir().mkpath(icons + QStringLiteral("/Test"));
        QFile index(icons + QStringLiteral("/Test/index.theme"));
        EXPECT_TRUE(index.open(QIODevice::WriteOnly));
        // Both folders hold only 48-pixel icons of fixed size, so anything taken from this theme
        // has to be enlarged to reach 64 points.
        index.write(
            "[Icon Theme]\nDirectories=48x48/apps,48x48/mimetypes\n"
            "[48x48/apps]\nSize=48\nType=Fixed\n[48x48/mimetypes]\nSize=48\nType=Fixed\n");
        // Flushes the text to disk before a test builds an IconTheme from it.
        index.close();
        writePng(icons + QStringLiteral("/Test/48x48/mimetypes/application-x-executable.png"), 48,
                 kGeneric);
        writePng(icons + QStringLiteral("/Test/48x48/apps/themed-app.png"), 48, qRgb(0, 150, 0));
        writePng(home.root() + QStringLiteral("/big.png"), 512, qRgb(10, 20, 30));
        writeSvg(home.root() + QStringLiteral("/vector.svg"), "#ffcc00");
        writeSvg(home.root() + QStringLiteral("/bundled.svg"), "#0000c8");

        // The last argument pairs an icon file with a theme icon name. big and vector have only
        // the file, themed only the name.
        workspace.install(QStringLiteral("com.example.big"), QUrl(QStringLiteral("file:///big")),
                          {home.root() + QStringLiteral("/big.png"), {}});
        workspace.install(QStringLiteral("com.example.vector"),
                          QUrl(QStringLiteral("file:///vector")),
                          {home.root() + QStringLiteral("/vector.svg"), {}});
        workspace.install(QStringLiteral("com.example.themed"),
                          QUrl(QStringLiteral("file:///themed")),
                          {{}, QStringLiteral("themed-app")});
        // Both ways lead nowhere: the file is never written and the theme has no icon called
        // "nothing". The provider must then use its fallback.
        workspace.install(
            QStringLiteral("com.example.broken"), QUrl(QStringLiteral("file:///broken")),
            {home.root() + QStringLiteral("/missing.png"), QStringLiteral("nothing")});
    }

    // Searches only the fixture's folder, so icons installed on the machine can't slip in. A name
    // with no folder there, such as "None", finds nothing.
    IconTheme theme(const QString& name = QStringLiteral("Test")) const {
        return IconTheme(name, {icons});
    }

    QString icons;
    // Shared by reference with the providers the tests create, which is how a test can count
    // lookups and run queued work afterwards.
    FakeWorkspace workspace;
    test::FakeDispatch dispatch;
};

TEST_F(IconProviderTest, AnUnknownApplicationGetsTheGenericIconOnceLookedUp) {
    IconProvider provider(workspace, dispatch, theme());
    const QImage first = provider.icon(QStringLiteral("com.example.unknown"));
    EXPECT_EQ(first, provider.fallback());
    EXPECT_EQ(centre(first), kGeneric);
    // The second request is answered from the cache, so the count below stays at 1. The generic
    // icon is cached like a real one, and an unknown application is not looked up each time.
    EXPECT_EQ(provider.icon(QStringLiteral("com.example.unknown")), first);
    EXPECT_EQ(workspace.lookupCount(QStringLiteral("com.example.unknown")), 1);
    ASSERT_TRUE(provider.cachedIcon(QStringLiteral("com.example.unknown")));
    EXPECT_EQ(*provider.cachedIcon(QStringLiteral("com.example.unknown")), first);
}

TEST_F(IconProviderTest, IconsAre64PointsWhateverTheSource) {
    // The ratio is fixed when a provider is built, so each round needs a new one.
    for (qreal ratio : {1.0, 2.0}) {
        IconProvider provider(workspace, dispatch, theme(), ratio);
        // At ratio 2 the image has 128 pixels a side but still measures 64 points. The sources are
        // 512, 16 and 48 pixels wide, which covers both shrinking and enlarging.
        const int pixels = static_cast<int>(64 * ratio);
        for (const char* id : {"com.example.big", "com.example.vector", "com.example.themed"}) {
            const QImage image = provider.icon(QString::fromUtf8(id));
            EXPECT_EQ(image.size(), QSize(pixels, pixels)) << id << " at " << ratio;
            EXPECT_EQ(image.devicePixelRatio(), ratio) << id;
            EXPECT_EQ(image.deviceIndependentSize(), QSizeF(64, 64)) << id;
        }
        EXPECT_EQ(centre(provider.icon(QStringLiteral("com.example.big"))), qRgb(10, 20, 30));
        // #ffcc00 in decimal.
        EXPECT_EQ(centre(provider.icon(QStringLiteral("com.example.vector"))), qRgb(255, 204, 0));
        EXPECT_EQ(centre(provider.icon(QStringLiteral("com.example.themed"))), qRgb(0, 150, 0));
        // An icon that cannot be read: the generic one.
        EXPECT_EQ(provider.icon(QStringLiteral("com.example.broken")), provider.fallback());
    }
}

TEST_F(IconProviderTest, TheFallbackIsTheThemesThenTheBundledThenABlankSquare) {
    EXPECT_EQ(centre(IconProvider(workspace, dispatch, theme()).fallback()), kGeneric);
    // The theme "None" has no generic icon, so the bundled file is next in line.
    const IconProvider bundled(workspace, dispatch, theme(QStringLiteral("None")), 1.0,
                               home.root() + QStringLiteral("/bundled.svg"));
    EXPECT_EQ(centre(bundled.fallback()), kBundled);
    for (qreal ratio : {1.0, 2.0}) {
        // No theme folders and no bundled file: what remains is fully transparent, yet still 64
        // points in size, so a layout doesn't shift.
        const IconProvider blank(workspace, dispatch, IconTheme(QStringLiteral("None"), {}), ratio,
                                 home.root() + QStringLiteral("/missing.svg"));
        EXPECT_EQ(blank.fallback().deviceIndependentSize(), QSizeF(64, 64));
        EXPECT_EQ(qAlpha(centre(blank.fallback())), 0);
    }
}

TEST_F(IconProviderTest, LoadingLeavesTheCacheAloneAndSetIconReplaces) {
    IconProvider provider(workspace, dispatch, theme());
    EXPECT_EQ(centre(provider.loadIcon(QStringLiteral("com.example.big"))), qRgb(10, 20, 30));
    // loadIcon hands back the image without storing it; only icon, setIcon and prefetch fill the
    // cache.
    EXPECT_FALSE(provider.cachedIcon(QStringLiteral("com.example.big")));
    // Deliberately 8 pixels: setIcon stores the image as given and doesn't scale it.
    QImage replacement(8, 8, QImage::Format_ARGB32);
    replacement.fill(Qt::white);
    provider.setIcon(replacement, QStringLiteral("com.example.big"));
    EXPECT_EQ(provider.icon(QStringLiteral("com.example.big")), replacement);
    // The one lookup is from loadIcon above. Had icon() not used the replacement, there would be a
    // second.
    EXPECT_EQ(workspace.lookupCount(QStringLiteral("com.example.big")), 1);
}

TEST_F(IconProviderTest, PrefetchLoadsExactlyTheMissesInTheBackground) {
    IconProvider provider(workspace, dispatch, theme());
    // Puts big in the cache, with one lookup, so the prefetches below can be seen to skip it.
    provider.icon(QStringLiteral("com.example.big"));

    provider.prefetch({QStringLiteral("com.example.big")});
    // With everything cached, not even an empty piece of work is queued.
    EXPECT_EQ(dispatch.pendingGlobalWork(), 0);
    provider.prefetch({});
    EXPECT_EQ(dispatch.pendingGlobalWork(), 0);

    provider.prefetch({QStringLiteral("com.example.vector"), QStringLiteral("com.example.big"),
                       QStringLiteral("com.example.vector"), QStringLiteral("com.example.none")});
    // The whole list makes one piece of work, not one for each id.
    EXPECT_EQ(dispatch.pendingGlobalWork(), 1);
    EXPECT_FALSE(provider.cachedIcon(QStringLiteral("com.example.vector")));
    dispatch.runGlobalWork();
    // Repeats are loaded again; what was cached is not.
    EXPECT_EQ(workspace.lookupCount(QStringLiteral("com.example.vector")), 2);
    // Still the lookup from the start of the test.
    EXPECT_EQ(workspace.lookupCount(QStringLiteral("com.example.big")), 1);
    EXPECT_EQ(workspace.lookupCount(QStringLiteral("com.example.none")), 1);
    EXPECT_EQ(centre(*provider.cachedIcon(QStringLiteral("com.example.vector"))),
              qRgb(255, 204, 0));
    EXPECT_EQ(*provider.cachedIcon(QStringLiteral("com.example.none")), provider.fallback());
}

TEST_F(IconProviderTest, PrefetchWorkQueuedWhenTheProviderIsGoneDoesNothing) {
    {
        // The inner scope destroys the provider while its work is still queued. The work has to
        // notice this before it does anything, which the lookup count of 0 confirms.
        IconProvider provider(workspace, dispatch, theme());
        provider.prefetch({QStringLiteral("com.example.big")});
    }
    dispatch.runGlobalWork();
    EXPECT_EQ(workspace.lookupCount(QStringLiteral("com.example.big")), 0);
}

TEST_F(IconProviderTest, TheSharedProviderUsesTheContextsWorkspaceAndTheSystemTheme) {
    // Installed before the shared provider is asked for an icon, so that the lookup reaches this
    // fake.
    auto& installed = static_cast<FakeWorkspace&>(
        services.install<platform::Workspace>(std::make_unique<FakeWorkspace>()));
    const QImage icon = IconProvider::shared().icon(QStringLiteral("com.example.nowhere"));
    EXPECT_EQ(installed.lookupCount(QStringLiteral("com.example.nowhere")), 1);
    EXPECT_EQ(icon.deviceIndependentSize(), QSizeF(64, 64));
    // The system theme's generic application icon is drawn, not a blank square.
    EXPECT_GT(qAlpha(centre(icon)), 0);
    EXPECT_EQ(&IconProvider::shared(), &IconProvider::shared());
}

// Notes the threads that look applications up.
class ThreadNotingWorkspace : public FakeWorkspace {
public:
    // Can run on several threads at once, so the set is changed under the lock. The inner scope
    // releases it before the base class does the lookup.
    std::optional<QUrl> urlForApplication(const QString& bundleIdentifier) const override {
        {
            std::lock_guard lock(mutex);
            threads.insert(QThread::currentThread());
        }
        return FakeWorkspace::urlForApplication(bundleIdentifier);
    }
    // Mutable because the lookup that locks it is const.
    mutable std::mutex mutex;
    mutable std::set<QThread*> threads;
};

TEST_F(IconProviderTest, PrefetchRunsOffTheMainThread) {
    // Declared ahead of the provider, like the dispatch, and so destroyed after it; the provider
    // uses both.
    ThreadNotingWorkspace noting;
    noting.install(QStringLiteral("com.example.big"), QUrl(QStringLiteral("file:///big")),
                   {home.root() + QStringLiteral("/big.png"), {}});
    platform::QtDispatch realDispatch;
    IconProvider provider(noting, realDispatch, theme());
    provider.prefetch({QStringLiteral("com.example.big")});
    // The work really runs in the background here, so the test waits for its result to turn up in
    // the cache.
    ASSERT_TRUE(test::waitUntil(
        [&] { return provider.cachedIcon(QStringLiteral("com.example.big")).has_value(); }));
    std::lock_guard lock(noting.mutex);
    // One id was prefetched, so one thread did the lookup, and it must not be the application's
    // main thread.
    ASSERT_EQ(noting.threads.size(), 1u);
    EXPECT_NE(*noting.threads.begin(), QCoreApplication::instance()->thread());
}

TEST_F(IconProviderTest, ConcurrentReadsLoadsAndWritesKeepEveryEntry) {
    platform::QtDispatch realDispatch;
    IconProvider provider(workspace, realDispatch, theme());
    const QStringList ids{QStringLiteral("com.example.big"), QStringLiteral("com.example.vector"),
                          QStringLiteral("com.example.themed"), QStringLiteral("com.example.x"),
                          QStringLiteral("com.example.y")};
    QImage marker(4, 4, QImage::Format_ARGB32);
    marker.fill(Qt::black);
    std::vector<std::thread> threads;
    // Atomic because all eight threads add to it.
    std::atomic<int> nullImages{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                const QString& id = ids[(t + i) % ids.size()];
                // There are five ids and four actions, and 5 and 4 share no factor, so any 20
                // rounds in a row pair every id with every action. In 40 rounds each thread
                // therefore calls icon() for every id, and the checks at the end needn't wait for
                // prefetched work.
                switch ((t + i) % 4) {
                    case 0:
                        nullImages += provider.icon(id).isNull() ? 1 : 0;
                        break;
                    case 1:
                        provider.prefetch(ids);
                        break;
                    case 2:
                        // Each thread writes its own key, so an entry lost in a race can't be
                        // hidden by another thread's write.
                        provider.setIcon(marker, QStringLiteral("com.example.set%1").arg(t));
                        break;
                    default:
                        (void)provider.cachedIcon(id);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        // After this no thread calls the provider directly any more, and the checks below see all
        // that icon() and setIcon stored.
        thread.join();
    }
    // The ids x and y are not installed, and even they must give the generic icon, not a null
    // image.
    EXPECT_EQ(nullImages, 0);
    for (const QString& id : ids) {
        EXPECT_TRUE(provider.cachedIcon(id)) << id.toStdString();
    }
    // Every thread came to a setIcon step in its 40 rounds.
    for (int t = 0; t < 8; ++t) {
        EXPECT_TRUE(provider.cachedIcon(QStringLiteral("com.example.set%1").arg(t)));
    }
}

}  // namespace
}  // namespace pellora
