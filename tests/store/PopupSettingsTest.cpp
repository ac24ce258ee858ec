/*
 * Checks the popup preferences at three levels: the panel size worked out from plain counts, the
 * values read from the shared defaults, and the options that result when a group overrides them.
 * The size tests call a static function and need no fixture. The others run on in-memory defaults
 * and a fake dispatcher, so a write made after the settings exist reaches them through an explicit
 * reload() or when the test runs the main queue.
 */
#include "store/PopupSettings.h"

#include "fakes/FakeDispatch.h"
#include "fakes/MemoryDefaultsStorage.h"
#include "platform/UserDefaults.h"
#include "store/AppGroup.h"
#include "store/SharedDefaults.h"
#include "support/TestContext.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace pellora {
namespace {

using platform::PropertyList;

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

// Width is 92 per column plus 24. Rows are the tiles divided by the columns, rounded up, at least
// 1 and at most a positive maxRows. A row is 103 high with titles and 81 without, with 18 between
// rows and 32 added once. For 10 tiles in 4 columns without titles, 3 rows are cut to 2, giving 2
// * 81 + 18 + 32 = 212.
TEST(PopupSettingsPanelSize, Formula) {
    const struct {
        std::int64_t items, columns, maxRows;
        bool titles;
        // Empty where the columns are zero or negative, whatever the tile count.
        std::optional<QSizeF> expected;
    } cases[] = {
        {0, 4, 0, true, QSizeF(392, 135)},  // an empty group still gets one row
        {10, 4, 2, false, QSizeF(392, 212)},
        {9, 3, 0, true, QSizeF(300, 377)},
        {1, 1, 0, false, QSizeF(116, 113)},
        {7, 2, -1, true, QSizeF(208, 498)},  // a negative limit is no limit
        {-5, 2, 0, true, QSizeF(208, 135)},
        {12, 4, 3, true, QSizeF(392, 377)},  // exactly the limit
        {5, 0, 0, true, std::nullopt},
        {5, -3, 2, false, std::nullopt},
        {int64Max, 0, 0, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items << " tiles, " << c.columns << " columns, "
                                        << c.maxRows << " rows, titles " << c.titles);
        EXPECT_EQ(PopupSettings::panelSize(c.items, c.columns, c.maxRows, c.titles), c.expected);
    }
}

// Stored and imported values can be anything a 64-bit integer holds; the size stays the
// formula's, computed without overflow.
TEST(PopupSettingsPanelSize, ExtremeCountsDoNotOverflow) {
    // A double has 53 significant bits, so 2^63 - 1 rounds to 2^63 here, and max - 1 in the table
    // is that same number again. The case with 2 columns spells its counts out: half of 2^63 - 1,
    // rounded up, is 2^62 rows with 2^62 - 1 gaps.
    const double max = static_cast<double>(int64Max);
    const struct {
        std::int64_t items, columns, maxRows;
        bool titles;
        double width, height;
    } cases[] = {
        {int64Max, int64Max, 0, true, 92 * max + 24, 135},
        {int64Max, 1, 0, true, 116, 103 * max + 18 * (max - 1) + 32},
        {int64Max, 1, int64Max, false, 116, 81 * max + 18 * (max - 1) + 32},
        {int64Max, 2, 0, true, 208, 103 * 4611686018427387904.0 + 18 * 4611686018427387903.0 + 32},
        {int64Min, int64Max, int64Min, false, 92 * max + 24, 113},
        {int64Max - 1, int64Max, 1, true, 92 * max + 24, 135},
        // Where 64-bit arithmetic would still hold, the figures are exact.
        {100000000000000000, 100000000000000000, 0, true, 9200000000000000024.0, 135},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.items << " tiles, " << c.columns << " columns, " << c.maxRows << " rows");
        const auto size = PopupSettings::panelSize(c.items, c.columns, c.maxRows, c.titles);
        // An assertion rather than an expectation, because the next lines dereference the
        // optional.
        ASSERT_TRUE(size);
        // Tolerates 4 units in the last place, since at this magnitude the order of the additions
        // can change the rounding.
        EXPECT_DOUBLE_EQ(size->width(), c.width);
        EXPECT_DOUBLE_EQ(size->height(), c.height);
    }
}

class PopupSettingsTest : public test::ContextTest {
protected:
    // The dispatcher is installed first because the defaults center is built on a reference to it.
    // Ownership moves into the services; the raw pointer stays behind so that tests can run the
    // queue by hand.
    PopupSettingsTest() {
        auto fake = std::make_unique<test::FakeDispatch>();
        dispatch = fake.get();
        services.install<platform::Dispatch>(std::move(fake));
        auto center = std::make_unique<platform::UserDefaultsCenter>(
            std::make_unique<test::MemoryDefaultsStorage>(), *dispatch,
            QStringLiteral("com.pellora.Pellora"));
        defaultsCenter = center.get();
        services.install<platform::UserDefaultsCenter>(std::move(center));
    }

    platform::UserDefaults& suite() { return sharedDefaults(); }
    // Fetched on demand and not in the constructor, so a test can fill the suite before the
    // settings first read it.
    PopupSettings& settings() { return services.get<PopupSettings>(); }

    test::FakeDispatch* dispatch = nullptr;
    platform::UserDefaultsCenter* defaultsCenter = nullptr;
};

TEST_F(PopupSettingsTest, AbsentPreferencesReadAsTheirDefaults) {
    PopupSettings& s = settings();
    EXPECT_EQ(s.columns(), 0);
    EXPECT_EQ(s.maxRows(), 0);
    EXPECT_TRUE(s.showsTitles());
    EXPECT_EQ(s.anchor(), PopupAnchor::dockCenter);
    EXPECT_TRUE(s.showsMostUsed());
    // Registered, not stored.
    EXPECT_TRUE(suite().boolean(keys::popupShowsTitles));
    EXPECT_TRUE(suite().boolean(keys::popupShowsMostUsed));
}

TEST_F(PopupSettingsTest, ReloadReadsTheSuite) {
    // Negative counts become 0 on reading, while large ones are kept. An anchor counts only in its
    // exact spelling: "DockIcon" or a number reads as dockCenter.
    const struct {
        const char* what;
        // Written out instead of taken from keys::, so a renamed preference, which would lose
        // stored values, fails here.
        const char* key;
        PropertyList value;
        std::function<void(const PopupSettings&)> check;
    } cases[] = {
        {"columns", "popupColumns", PropertyList(5),
         [](const PopupSettings& s) { EXPECT_EQ(s.columns(), 5); }},
        {"negative columns become 0", "popupColumns", PropertyList(-3),
         [](const PopupSettings& s) { EXPECT_EQ(s.columns(), 0); }},
        {"rows", "popupMaxRows", PropertyList(2),
         [](const PopupSettings& s) { EXPECT_EQ(s.maxRows(), 2); }},
        {"negative rows become 0", "popupMaxRows", PropertyList(-1),
         [](const PopupSettings& s) { EXPECT_EQ(s.maxRows(), 0); }},
        {"a huge column count is kept", "popupColumns",
         PropertyList(static_cast<long long>(int64Max)),
         [](const PopupSettings& s) { EXPECT_EQ(s.columns(), int64Max); }},
        {"titles off", "popupShowsTitles", PropertyList(false),
         [](const PopupSettings& s) { EXPECT_FALSE(s.showsTitles()); }},
        {"anchor dockIcon", "popupAnchor", PropertyList("dockIcon"),
         [](const PopupSettings& s) { EXPECT_EQ(s.anchor(), PopupAnchor::dockIcon); }},
        {"anchor DockIcon", "popupAnchor", PropertyList("DockIcon"),
         [](const PopupSettings& s) { EXPECT_EQ(s.anchor(), PopupAnchor::dockCenter); }},
        {"anchor as a number", "popupAnchor", PropertyList(1),
         [](const PopupSettings& s) { EXPECT_EQ(s.anchor(), PopupAnchor::dockCenter); }},
        {"Most Used off", "popupShowsMostUsed", PropertyList(false),
         [](const PopupSettings& s) { EXPECT_FALSE(s.showsMostUsed()); }},
    };
    // One object serves all cases. The main queue is not run in this test, so the values seen come
    // from reload() itself.
    PopupSettings& s = settings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString key = QString::fromLatin1(c.key);
        suite().set(key, c.value);
        s.reload();
        c.check(s);
        // Puts the default back before the next case, so that no case depends on the order of the
        // table.
        suite().removeObject(key);
        s.reload();
    }
}

TEST_F(PopupSettingsTest, PublishesOnlyRealChangesWithEveryFieldInPlace) {
    PopupSettings& s = settings();
    QSignalSpy changes(&s, &PopupSettings::changed);
    std::vector<std::pair<std::int64_t, std::int64_t>> seen;
    // Records the fields at the moment of the signal. The single entry {6, 3} expected below means
    // both writes were in place when it was emitted, with no {6, 0} in between.
    QObject::connect(&s, &PopupSettings::changed, &s,
                     [&] { seen.emplace_back(s.columns(), s.maxRows()); });

    suite().set(keys::popupColumns, PropertyList(6));
    suite().set(keys::popupMaxRows, PropertyList(3));
    dispatch->runMainQueue();  // the defaults' change notice
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, std::int64_t>>{{6, 3}}));

    // Neither write alters a field: the columns are 6 already, and the unknown anchor reads as
    // dockCenter, the current value. The count therefore stays at 1.
    suite().set(keys::popupColumns, PropertyList(6));
    suite().set(keys::popupAnchor, PropertyList("bottom"));
    dispatch->runMainQueue();
    EXPECT_EQ(changes.count(), 1);

    suite().set(keys::popupShowsMostUsed, PropertyList(false));
    dispatch->runMainQueue();
    EXPECT_EQ(changes.count(), 2);
    EXPECT_FALSE(s.showsMostUsed());
}

TEST_F(PopupSettingsTest, EffectiveOptionsTakeTheGroupsOverridesUnclamped) {
    suite().set(keys::popupColumns, PropertyList(5));
    suite().set(keys::popupMaxRows, PropertyList(2));
    suite().set(keys::popupShowsTitles, PropertyList(false));
    suite().set(keys::popupAnchor, PropertyList("dockIcon"));
    // Created after the writes, so it has to pick them up while being constructed; no reload or
    // queue run follows.
    PopupSettings& s = settings();
    const PopupOptions globals{5, 2, false, PopupAnchor::dockIcon};

    AppGroup plain = AppGroup::created(QStringLiteral("G"), QStringLiteral("x"));
    // Fields a group leaves unset fall back to the global value one by one: this group brings 3
    // columns and dockCenter, and keeps the global 2 rows and hidden titles.
    AppGroup partial = plain;
    partial.popupColumns = 3;
    partial.popupAnchor = PopupAnchor::dockCenter;
    AppGroup negative = plain;
    negative.popupColumns = -3;
    negative.popupMaxRows = -1;
    negative.popupShowsTitles = true;

    EXPECT_EQ(s.effectiveOptions(nullptr), globals);
    EXPECT_EQ(s.effectiveOptions(&plain), globals);
    EXPECT_EQ(s.effectiveOptions(&partial), (PopupOptions{3, 2, false, PopupAnchor::dockCenter}));
    // An override is passed on as it is: -3 columns stay -3, where the same stored preference
    // would read as 0. panelSize() then yields no size, so its callers must be ready for an empty
    // result.
    const PopupOptions resolved = s.effectiveOptions(&negative);
    EXPECT_EQ(resolved, (PopupOptions{-3, -1, true, PopupAnchor::dockIcon}));
    EXPECT_EQ(PopupSettings::panelSize(4, resolved.columns, resolved.maxRows, resolved.showsTitles),
              std::nullopt);
}

}  // namespace
}  // namespace pellora
