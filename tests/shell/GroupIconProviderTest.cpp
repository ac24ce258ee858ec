/*
 * Tests the image cache of GroupIconProvider, first alone and then wired into a service context.
 * The cache holds one image per group id, and the first tests store, replace, remove and read
 * images on a single thread. The concurrent test runs readers against writers and marks each image
 * with its group's index, so that a mix-up can be seen. The last test builds the provider and the
 * group store in both orders and checks that assigning the groups empties the cache.
 */
#include "shell/GroupIconProvider.h"

#include "fakes/FakeApplicationReader.h"
#include "fakes/FakeDispatch.h"
#include "fakes/FakeFileLocations.h"
#include "fakes/MemoryDefaultsStorage.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "store/ConfigManager.h"
#include "store/GroupIconInvalidation.h"
#include "support/TestContext.h"

#include <QColor>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace pellora {
namespace {

// qRgb gives full alpha and Format_ARGB32 stores the colour unchanged, so pixel() returns exactly
// the value passed in.
QImage filled(int size, QRgb colour) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

TEST(GroupIconProvider, OneImagePerGroupWhateverTheSize) {
    GroupIconProvider cache;
    const QUuid group = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    EXPECT_FALSE(cache.cachedImage(group));

    cache.storeImage(filled(512, qRgb(1, 2, 3)), group);
    const auto found = cache.cachedImage(group);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), QSize(512, 512));
    EXPECT_EQ(found->pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_FALSE(cache.cachedImage(other));

    // The second store under the same id replaces the 512 image. Size is no part of the key, so a
    // read returns whatever was stored last.
    cache.storeImage(filled(64, qRgb(9, 9, 9)), group);
    EXPECT_EQ(cache.cachedImage(group)->size(), QSize(64, 64));
}

TEST(GroupIconProvider, InvalidationIsSeenByTheNextRead) {
    GroupIconProvider cache;
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const QUuid absent = QUuid::createUuid();
    cache.storeImage(filled(8, qRgb(1, 0, 0)), a);
    cache.storeImage(filled(8, qRgb(0, 1, 0)), b);

    // Invalidating an id that was never stored must leave the other entries in place.
    cache.invalidate(absent);
    EXPECT_TRUE(cache.cachedImage(a));
    EXPECT_TRUE(cache.cachedImage(b));

    cache.invalidate(a);
    EXPECT_FALSE(cache.cachedImage(a));
    EXPECT_TRUE(cache.cachedImage(b));

    // Stored again so that invalidateAll has two entries to remove.
    cache.storeImage(filled(8, qRgb(1, 0, 0)), a);
    cache.invalidateAll();
    EXPECT_FALSE(cache.cachedImage(a));
    EXPECT_FALSE(cache.cachedImage(b));
}

// Readers only ever see an image that was stored for the group they ask about, while writers
// store, remove and empty concurrently.
TEST(GroupIconProvider, ConcurrentReadersAndWriters) {
    GroupIconProvider cache;
    constexpr int groupCount = 8;
    std::vector<QUuid> groups;
    for (int i = 0; i < groupCount; ++i) {
        groups.push_back(QUuid::createUuid());
    }
    std::atomic<bool> stop{false};
    std::atomic<int> wrongImages{0};
    std::atomic<long> hits{0};

    std::vector<std::thread> threads;
    // Readers take slots 0 to 3 of the vector and writers slots 4 and 5; the joins below rely on
    // this order.
    for (int r = 0; r < 4; ++r) {
        threads.emplace_back([&] {
            while (!stop.load()) {
                for (int i = 0; i < groupCount; ++i) {
                    if (const auto image = cache.cachedImage(groups[i])) {
                        ++hits;
                        // The red channel carries the group's index, so an image stored for group
                        // 3 but returned for group 5 reads 3 and is counted. Threads only count;
                        // the check is made after the joins.
                        if (qRed(image->pixel(1, 1)) != i) {
                            ++wrongImages;
                        }
                    }
                }
            }
        });
    }
    for (int w = 0; w < 2; ++w) {
        // w is captured by value because the loop changes it while the thread is running.
        threads.emplace_back([&, w] {
            for (int round = 0; round < 2000; ++round) {
                // The writers stay one group apart for the same round: in round 10 the first
                // stores group 2 and the second group 3.
                const int i = (round + w) % groupCount;
                cache.storeImage(filled(4, qRgb(i, round % 256, w)), groups[i]);
                // Removes the neighbour of the group just stored. In round 7 the first writer
                // stores group 7 and invalidates (7 + 1) % 8 = group 0.
                if (round % 7 == 0) {
                    cache.invalidate(groups[(i + 1) % groupCount]);
                }
                if (round % 97 == 0) {
                    cache.invalidateAll();
                }
            }
        });
    }
    // The writers end by themselves after 2000 rounds, but the readers loop until stop is set.
    // Joining a reader before that would wait forever.
    threads[4].join();
    threads[5].join();
    stop = true;
    for (int r = 0; r < 4; ++r) {
        threads[r].join();
    }
    EXPECT_EQ(wrongImages.load(), 0);

    cache.invalidateAll();
    for (const QUuid& group : groups) {
        EXPECT_FALSE(cache.cachedImage(group));
    }
}

// The group store reaches the cache only through its invalidation; the provider made by a
// context is connected to it whether the store came first or not.
TEST(GroupIconProviderInContext, EveryChangeOfTheGroupsEmptiesTheCache) {
    test::TemporaryHome home;
    for (bool storeFirst : {true, false}) {
        SCOPED_TRACE(storeFirst ? "store made first" : "provider made first");
        // A new context for each pass, so that the provider and the store are made again in the
        // other order.
        ScopedServiceContext services;
        auto& dispatch =
            services.install<platform::Dispatch>(std::make_unique<test::FakeDispatch>());
        services.install<platform::FileLocations>(
            std::make_unique<test::FakeFileLocations>(home.root()));
        services.install<platform::UserDefaultsCenter>(
            std::make_unique<platform::UserDefaultsCenter>(
                std::make_unique<test::MemoryDefaultsStorage>(), dispatch,
                QStringLiteral("com.ostrel.pellora")));
        services.install<platform::ApplicationReader>(
            std::make_unique<test::FakeApplicationReader>());
        services.install<platform::MainBundle>(std::make_unique<platform::MainBundle>(
            platform::Bundle(home.root() + QStringLiteral("/Pellora.app"), {})));
        if (storeFirst) {
            services.get<ConfigManager>();
        }
        GroupIconProvider& provider = services.get<GroupIconProvider>();
        ConfigManager& store = services.get<ConfigManager>();
        // value(0) gives a default-constructed group if the list is empty, so the line is valid
        // then too; the test needs only some id to store under.
        const QUuid id = store.groups().value(0).id;
        provider.storeImage(filled(8, qRgb(1, 2, 3)), id);
        ASSERT_TRUE(provider.cachedImage(id));

        // The same list is written back: the assignment itself must empty the cache, whether or
        // not a group differs.
        store.setGroups(store.groups());
        EXPECT_FALSE(provider.cachedImage(id));
    }
}

}  // namespace
}  // namespace pellora
