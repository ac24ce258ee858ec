/*
 * Tests the drawing of group tiles, from the layout numbers through the finished pixels to the
 * cached read. Geometry turns a size into rectangles, the emoji and grid renderers draw with that
 * layout, cgImage chooses between them by the group's style and applications, and icon adds the
 * cache on top. The pixel tests take their sample points from Geometry, so the worked numbers in
 * the first test anchor the others. Icons are flat colours and the emoji may be empty, which lets
 * exact pixel values be compared without depending on a font.
 */
#include "shell/GroupIconProvider.h"

#include "fakes/FakeDispatch.h"
#include "fakes/FakeWorkspace.h"
#include "shell/IconProvider.h"
#include "store/AppGroup.h"
#include "support/QtPrinting.h"
#include "support/TestContext.h"

#include <QByteArray>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace pellora {
namespace {

using Geometry = GroupIconProvider::Geometry;

const QRgb kGrey = qRgb(199, 199, 199);
// The value of #1E90FF, which group() sets: 0x1E is 30, 0x90 is 144 and 0xFF is 255.
const QRgb kBlue = qRgb(30, 144, 255);
// One flat colour per application, none of them the fill.
const QRgb kAppColours[] = {qRgb(220, 20, 20), qRgb(20, 160, 20), qRgb(240, 200, 0),
                            qRgb(120, 0, 160), qRgb(0, 200, 200)};

QString appID(int i) {
    return QStringLiteral("com.example.app%1").arg(i);
}

// The style stays emoji by default even when applications are given. Tests that call
// renderGridIcon directly still expect a grid, because the style matters only where cgImage or
// icon makes the choice.
AppGroup group(const QString& emoji, int apps = 0, GroupIconStyle style = GroupIconStyle::emoji) {
    QList<AppItem> items;
    for (int i = 0; i < apps; ++i) {
        items.append({QStringLiteral("App %1").arg(i), appID(i)});
    }
    AppGroup g = AppGroup::created(QStringLiteral("Tiles"), emoji, items);
    g.iconStyle = style;
    g.iconColor = QStringLiteral("#1E90FF");
    return g;
}

// Pixel n covers the span from n up to n + 1, so a point is rounded down to find its pixel. The
// centre of cell 0 at 512 is 108.544 + 66.3552 = 174.8992, which is pixel 174.
QRgb pixelAt(const QImage& image, QPointF point) {
    return image.pixel(static_cast<int>(std::floor(point.x())),
                       static_cast<int>(std::floor(point.y())));
}

// The metadata checks come first, so memcmp runs only on buffers of equal length. Two null images
// would compare equal, so a caller has to make sure that its reference image exists.
bool sameBytes(const QImage& a, const QImage& b) {
    return a.format() == b.format() && a.size() == b.size() && a.sizeInBytes() == b.sizeInBytes() &&
           std::memcmp(a.constBits(), b.constBits(), static_cast<size_t>(a.sizeInBytes())) == 0;
}

// QImage::save does not create folders, hence mkpath first. A failed save fails the calling test,
// with the file name in the message.
void saveForViewing(const QImage& image, const QString& name) {
    QDir().mkpath(QStringLiteral(PELLORA_SCREENSHOTS_DIR));
    EXPECT_TRUE(image.save(QStringLiteral(PELLORA_SCREENSHOTS_DIR "/") + name, "PNG"))
        << name.toStdString();
}

// Grid tiles draw the applications' icons from the shared icon cache, preloaded here with one
// flat colour per application, so the centre of each cell tells which application landed there.
class GroupIconRendererTest : public test::ContextTest {
protected:
    GroupIconRendererTest() {
        auto& workspace =
            services.install<platform::Workspace>(std::make_unique<test::FakeWorkspace>());
        auto& dispatch =
            services.install<platform::Dispatch>(std::make_unique<test::FakeDispatch>());
        IconProvider& icons = services.install<IconProvider>(std::make_unique<IconProvider>(
            workspace, dispatch, IconTheme(QStringLiteral("None"), {})));
        // One icon for each entry of kAppColours, under the ids that group() gives its
        // applications. They are set before any drawing, so no tile has to wait for a load.
        for (int i = 0; i < 5; ++i) {
            QImage icon(IconProvider::iconSize, IconProvider::iconSize, QImage::Format_ARGB32);
            icon.fill(kAppColours[i]);
            icons.setIcon(icon, appID(i));
        }
    }
};

// The worked numbers, with the cells given as the drawing's y-up origins (bottom-left corners).
TEST(GroupIconGeometry, WorkedNumbers) {
    struct Case {
        double size, inset, side, radius, font;
        double innerOrigin, innerWidth, singleEdge, singleOrigin, gap, cell, step;
        // Cells go left to right, top row first. With y pointing up the top row has the larger y,
        // so cells 0 and 1 come with 270.7456 at size 512.
        QPointF cellsYUp[4];
    };
    // The rows keep fixed ratios. At 512 the inset is 0.1 × 512 = 51.2 and the side 0.8 × 512 =
    // 409.6. From the side come the radius (× 0.22 = 90.112), the font (× 0.68 = 278.528) and the
    // inner width (× 0.72 = 294.912). From the inner width come the single icon (× 0.64 =
    // 188.74368), the gap (× 0.1 = 29.4912) and the cell (× 0.45 = 132.7104). The step is cell
    // plus gap, 162.2016.
    const Case cases[] = {
        {512,
         51.2,
         409.6,
         90.112,
         278.528,
         108.544,
         294.912,
         188.74368,
         161.62816,
         29.4912,
         132.7104,
         162.2016,
         {{108.544, 270.7456}, {270.7456, 270.7456}, {108.544, 108.544}, {270.7456, 108.544}}},
        {128,
         12.8,
         102.4,
         22.528,
         69.632,
         27.136,
         73.728,
         47.18592,
         40.40704,
         7.3728,
         33.1776,
         40.5504,
         {{27.136, 67.6864}, {67.6864, 67.6864}, {27.136, 27.136}, {67.6864, 27.136}}},
    };
    // Wide enough for floating-point rounding, yet far too narrow to let a changed ratio pass.
    constexpr double eps = 1e-9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const Geometry g = Geometry::forSize(c.size);
        EXPECT_NEAR(g.inset, c.inset, eps);
        EXPECT_NEAR(g.side, c.side, eps);
        EXPECT_NEAR(g.cornerRadius, c.radius, eps);
        EXPECT_NEAR(g.emojiFontSize, c.font, eps);
        EXPECT_NEAR(g.square.x(), c.inset, eps);
        EXPECT_NEAR(g.square.y(), c.inset, eps);
        EXPECT_NEAR(g.square.width(), c.side, eps);
        EXPECT_NEAR(g.inner.x(), c.innerOrigin, eps);
        EXPECT_NEAR(g.inner.y(), c.innerOrigin, eps);
        EXPECT_NEAR(g.inner.width(), c.innerWidth, eps);
        EXPECT_NEAR(g.inner.height(), c.innerWidth, eps);
        EXPECT_NEAR(g.single.width(), c.singleEdge, eps);
        EXPECT_NEAR(g.single.height(), c.singleEdge, eps);
        EXPECT_NEAR(g.single.x(), c.singleOrigin, eps);
        EXPECT_NEAR(g.single.y(), c.singleOrigin, eps);
        EXPECT_NEAR(g.gap, c.gap, eps);
        EXPECT_NEAR(g.cell, c.cell, eps);
        EXPECT_NEAR(g.step, c.step, eps);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const QRectF cell = g.cellRect(i);
            EXPECT_NEAR(cell.width(), c.cell, eps);
            EXPECT_NEAR(cell.height(), c.cell, eps);
            EXPECT_NEAR(cell.x(), c.cellsYUp[i].x(), eps);
            // y-down top edge = size - (y-up origin + height)
            EXPECT_NEAR(cell.y(), c.size - c.cellsYUp[i].y() - c.cell, eps);
        }
    }
}

TEST_F(GroupIconRendererTest, FillIsTheGroupsColourElseGrey) {
    struct Case {
        const char* what;
        std::optional<QString> iconColor;
        QRgb expected;
    };
    // A missing, empty or malformed colour falls back to grey. The last two rows differ from a
    // valid #RRGGBB string by one missing digit and by one extra hash.
    const Case cases[] = {
        {"hex colour", QStringLiteral("#1E90FF"), kBlue},
        {"absent", std::nullopt, kGrey},
        {"empty", QString(), kGrey},
        {"five digits", QStringLiteral("#C0FFE"), kGrey},
        {"two hashes", QStringLiteral("##C0FFEE"), kGrey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No emoji and no applications, so nothing covers the centre and the pixel there is the
        // fill itself.
        AppGroup g = group(QString());
        g.iconColor = c.iconColor;
        EXPECT_EQ(GroupIconProvider::fillColor(g).rgba(), c.expected);
        for (double size : {512.0, 128.0}) {
            SCOPED_TRACE(size);
            const QImage tile = GroupIconProvider::renderEmojiIcon(g, size);
            ASSERT_EQ(tile.format(), QImage::Format_ARGB32_Premultiplied);
            EXPECT_EQ(tile.pixel(tile.width() / 2, tile.height() / 2), c.expected);
            // The grid's square is the same colour.
            g.iconStyle = GroupIconStyle::grid;
            EXPECT_EQ(GroupIconProvider::renderGridIcon(g, size).pixel(tile.width() / 2,
                                                                       tile.height() / 2),
                      c.expected);
            // Restored so that the next size starts again with the emoji style.
            g.iconStyle = GroupIconStyle::emoji;
        }
    }
}

// An empty emoji draws only the square: transparent margin and rounded corners, the fill just
// inside each edge and inside each corner's arc.
TEST_F(GroupIconRendererTest, OnlyTheRoundedSquareIsPainted) {
    for (double size : {512.0, 128.0, 16.0}) {
        SCOPED_TRACE(size);
        const QImage tile = GroupIconProvider::renderEmojiIcon(group(QString()), size);
        const Geometry g = Geometry::forSize(size);
        const int n = tile.width();
        ASSERT_EQ(n, static_cast<int>(size));
        // Gives the same offset from all four corners. The last pixel is n - 1, so the mirrored
        // coordinate is n - 1 - offset.
        const auto corners = [n](int offset) {
            return std::vector<QPoint>{QPoint(offset, offset), QPoint(n - 1 - offset, offset),
                                       QPoint(offset, n - 1 - offset),
                                       QPoint(n - 1 - offset, n - 1 - offset)};
        };
        for (QPoint p : corners(0)) {
            EXPECT_EQ(qAlpha(tile.pixel(p)), 0) << p.x() << "," << p.y();
        }
        // At 512 the square starts at 51.2, so pixel 51 is only partly covered and 52 is the first
        // whole one. On the far side the square ends at 460.8 and n - 1 - near gives 459, again a
        // whole pixel.
        const int near = static_cast<int>(g.inset) + 1;  // first row or column inside the square
        const int mid = n / 2;
        for (QPoint p : {QPoint(near, mid), QPoint(n - 1 - near, mid), QPoint(mid, near),
                         QPoint(mid, n - 1 - near)}) {
            EXPECT_EQ(tile.pixel(p), kBlue) << p.x() << "," << p.y();
        }
        if (size < 128) {
            continue;  // too small for pixels clear of the antialiased edges
        }
        // On the diagonal the arc lies 1 - 1/√2, about 0.29, of the radius in from the square's
        // corner. At 512 that is near 77.6; 0.15 of the radius gives pixel 64, outside the arc,
        // and 0.4 gives pixel 87, inside it.
        for (QPoint p : corners(static_cast<int>(g.inset + 0.15 * g.cornerRadius))) {
            EXPECT_EQ(qAlpha(tile.pixel(p)), 0) << "outside the arc " << p.x() << "," << p.y();
        }
        for (QPoint p : corners(static_cast<int>(g.inset + 0.4 * g.cornerRadius))) {
            EXPECT_EQ(tile.pixel(p), kBlue) << "inside the arc " << p.x() << "," << p.y();
        }
        // Three pixels further out than the samples above, which steps over the partly covered
        // edge pixel: 49 and 462 at size 512, where the square spans 51.2 to 460.8.
        for (QPoint p : {QPoint(near - 3, mid), QPoint(n + 2 - near, mid), QPoint(mid, near - 3),
                         QPoint(mid, n + 2 - near)}) {
            EXPECT_EQ(qAlpha(tile.pixel(p)), 0) << "margin " << p.x() << "," << p.y();
        }
    }
}

// Where the emoji lands: inside the square, its drawn area centred on it. Only the region that
// differs from the bare square is looked at, not the glyph's colours.
TEST_F(GroupIconRendererTest, TheEmojiIsCentredOnTheSquare) {
    for (double size : {512.0, 128.0}) {
        SCOPED_TRACE(size);
        const QImage bare = GroupIconProvider::renderEmojiIcon(group(QString()), size);
        const QImage tile = GroupIconProvider::renderEmojiIcon(group(QStringLiteral("🚀")), size);
        if (size == 512) {
            saveForViewing(tile, QStringLiteral("group-tile-emoji-512.png"));
        }
        // Starts as a null rectangle and grows by union with each differing pixel, ending as the
        // bounding box of what the emoji added.
        QRect changed;
        for (int y = 0; y < tile.height(); ++y) {
            for (int x = 0; x < tile.width(); ++x) {
                if (tile.pixel(x, y) != bare.pixel(x, y)) {
                    changed |= QRect(x, y, 1, 1);
                }
            }
        }
        const Geometry g = Geometry::forSize(size);
        // Stops here if the two tiles are equal, as the checks below mean nothing for an empty
        // box.
        ASSERT_FALSE(changed.isEmpty()) << "nothing drawn";
        EXPECT_TRUE(g.square.contains(QRectF(changed)));
        // The limits are loose because the glyph's shape depends on the installed font. At 512 the
        // drawn area must be wider than 163.84 and its centre within 40.96 of the square's centre.
        EXPECT_GT(changed.width(), 0.4 * g.side);
        // Converting to QRectF counts each pixel as a full unit, so the centre is exact;
        // QRect::center works in whole pixels and can be half a pixel off.
        EXPECT_NEAR(QRectF(changed).center().x(), g.square.center().x(), 0.1 * g.side);
        EXPECT_NEAR(QRectF(changed).center().y(), g.square.center().y(), 0.1 * g.side);
    }
}

TEST_F(GroupIconRendererTest, GridCellsShowTheFirstFourApplicationsInOrder) {
    struct Case {
        int apps;
        // The application drawn in cell 0...3, or -1 where the fill shows.
        int cells[4];
    };
    // Fewer than four applications leave the last cells empty, and a fifth is dropped. One
    // application has a layout of its own and its own test below.
    const Case cases[] = {
        {2, {0, 1, -1, -1}},
        {3, {0, 1, 2, -1}},
        {4, {0, 1, 2, 3}},
        {5, {0, 1, 2, 3}},
    };
    for (double size : {512.0, 128.0}) {
        const Geometry g = Geometry::forSize(size);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << size << " with " << c.apps);
            const QImage tile = GroupIconProvider::renderGridIcon(group(QString(), c.apps), size);
            if (size == 512) {
                saveForViewing(tile, QStringLiteral("group-tile-grid-%1.png").arg(c.apps));
            }
            for (int i = 0; i < 4; ++i) {
                // An empty cell is not marked in any way, so its centre must show the square's
                // fill.
                const QRgb expected = c.cells[i] < 0 ? kBlue : kAppColours[c.cells[i]];
                EXPECT_EQ(pixelAt(tile, g.cellRect(i).center()), expected) << "cell " << i;
            }
            // Between the cells the square shows.
            EXPECT_EQ(pixelAt(tile, g.inner.center()), kBlue);
            // The centres alone would miss a fifth icon drawn elsewhere, so every pixel is
            // searched for its colour. ASSERT ends the test at the first hit instead of reporting
            // each one.
            if (c.apps == 5) {
                for (int y = 0; y < tile.height(); ++y) {
                    for (int x = 0; x < tile.width(); ++x) {
                        ASSERT_NE(tile.pixel(x, y), kAppColours[4]) << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST_F(GroupIconRendererTest, OneApplicationIsCentredAtTwoThirdsOfTheInnerWidth) {
    for (double size : {512.0, 128.0}) {
        SCOPED_TRACE(size);
        const QImage tile = GroupIconProvider::renderGridIcon(group(QString(), 1), size);
        if (size == 512) {
            saveForViewing(tile, QStringLiteral("group-tile-grid-1.png"));
        }
        // The edge is 0.64 of the inner width, a little under the two thirds in the test's name:
        // 188.74368 at size 512.
        const QRectF r = Geometry::forSize(size).single;
        EXPECT_EQ(pixelAt(tile, r.center()), kAppColours[0]);
        // The first whole pixels inside each edge, and the last whole ones outside.
        const int left = static_cast<int>(std::ceil(r.left()));
        const int right = static_cast<int>(std::floor(r.right())) - 1;
        const int top = static_cast<int>(std::ceil(r.top()));
        const int bottom = static_cast<int>(std::floor(r.bottom())) - 1;
        const int midX = static_cast<int>(r.center().x());
        const int midY = static_cast<int>(r.center().y());
        // The two corner points show that the icon's own corners are filled, not rounded off.
        for (QPoint inside : {QPoint(left, midY), QPoint(right, midY), QPoint(midX, top),
                              QPoint(midX, bottom), QPoint(left, top), QPoint(right, bottom)}) {
            EXPECT_EQ(tile.pixel(inside), kAppColours[0]) << inside.x() << "," << inside.y();
        }
        // Two pixels away rather than one, because the direct neighbours, 161 and 350 at size 512,
        // blend icon and fill.
        for (QPoint outside : {QPoint(left - 2, midY), QPoint(right + 2, midY),
                               QPoint(midX, top - 2), QPoint(midX, bottom + 2)}) {
            EXPECT_EQ(tile.pixel(outside), kBlue) << outside.x() << "," << outside.y();
        }
    }
}

// The cached read and the icon file follow one rule: the grid only when there is an
// application to show.
TEST_F(GroupIconRendererTest, AGridGroupWithoutApplicationsGetsTheEmojiTile) {
    const AppGroup emptyGrid = group(QStringLiteral("🧪"), 0, GroupIconStyle::grid);
    const QImage emojiTile = GroupIconProvider::renderEmojiIcon(emptyGrid, 512);
    // Checked first because a null reference would equal the null image that value_or supplies,
    // and the comparisons below would pass with nothing drawn.
    ASSERT_FALSE(emojiTile.isNull());
    EXPECT_TRUE(
        sameBytes(GroupIconProvider::cgImage(emptyGrid, 512).value_or(QImage()), emojiTile));
    // The cached read has to take the same fallback as cgImage; this call also keeps the tile in
    // the cache under the group's id.
    EXPECT_TRUE(sameBytes(GroupIconProvider::shared().icon(emptyGrid, 512), emojiTile));

    const AppGroup grid = group(QStringLiteral("🧪"), 2, GroupIconStyle::grid);
    EXPECT_TRUE(sameBytes(GroupIconProvider::cgImage(grid, 512).value_or(QImage()),
                          GroupIconProvider::renderGridIcon(grid, 512)));
    // The other half of the rule: having applications does not bring the grid unless the style
    // asks for it.
    const AppGroup emojiWithApps = group(QStringLiteral("🧪"), 2, GroupIconStyle::emoji);
    EXPECT_TRUE(sameBytes(GroupIconProvider::cgImage(emojiWithApps, 512).value_or(QImage()),
                          GroupIconProvider::renderEmojiIcon(emojiWithApps, 512)));
}

TEST_F(GroupIconRendererTest, FillStyleAndIconNameTakeNoPart) {
    // With 0 applications renderGridIcon draws the bare square, with 3 it fills three cells;
    // neither picture may react to the two fields changed below.
    for (int apps : {0, 3}) {
        const AppGroup solid = group(QStringLiteral("🎨"), apps);
        const QImage emojiTile = GroupIconProvider::renderEmojiIcon(solid, 128);
        const QImage gridTile = GroupIconProvider::renderGridIcon(solid, 128);
        for (GroupIconFill fill : {GroupIconFill::gradient, GroupIconFill::glass}) {
            SCOPED_TRACE(rawValue(fill).toStdString());
            // A copy, so it differs from solid in nothing but the fill style and the icon name.
            AppGroup other = solid;
            other.iconFill = fill;
            other.iconName = QStringLiteral("star.fill");
            EXPECT_TRUE(sameBytes(GroupIconProvider::renderEmojiIcon(other, 128), emojiTile));
            EXPECT_TRUE(sameBytes(GroupIconProvider::renderGridIcon(other, 128), gridTile));
        }
    }
}

TEST_F(GroupIconRendererTest, SizesThatGiveNoBitmapGiveNoImage) {
    const AppGroup emojiGroup = group(QStringLiteral("📦"));
    const AppGroup gridGroup = group(QStringLiteral("📦"), 4, GroupIconStyle::grid);
    for (double size : {16.0, 32.0, 64.0, 128.0, 256.0, 512.0, 1024.0, 1.0, 20.9}) {
        SCOPED_TRACE(size);
        // The fraction is cut off, not rounded: 20.9 gives a bitmap 20 pixels wide. Size 1.0 is
        // the smallest one tried that still gives an image.
        const int pixels = static_cast<int>(size);
        for (const AppGroup& g : {emojiGroup, gridGroup}) {
            const std::optional<QImage> image = GroupIconProvider::cgImage(g, size);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->size(), QSize(pixels, pixels));
            EXPECT_EQ(image->format(), QImage::Format_ARGB32_Premultiplied);
        }
        const QImage bitmap = GroupIconProvider::makeBitmap(size);
        EXPECT_EQ(bitmap.size(), QSize(pixels, pixels));
        // A new QImage has uninitialised pixels, so the transparent centre shows that makeBitmap
        // clears it.
        EXPECT_EQ(qAlpha(bitmap.pixel(pixels / 2, pixels / 2)), 0);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A size has to be checked before it becomes an int, because converting NaN, an infinity or
    // 1e300 is undefined in C++. NaN also compares false with everything, so a plain size < 1 test
    // would let it through. 0.5 would be cut to 0 pixels. 1024 is drawn above and 16385 refused
    // here, so the upper limit lies between them.
    for (double size : {0.0, 0.5, -1.0, -512.0, nan, inf, -inf, 16385.0, 1e9, 1e300}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(GroupIconProvider::makeBitmap(size).isNull());
        EXPECT_TRUE(GroupIconProvider::renderEmojiIcon(emojiGroup, size).isNull());
        EXPECT_TRUE(GroupIconProvider::renderGridIcon(gridGroup, size).isNull());
        // The failure reaches cgImage's callers as an empty optional, not as an optional that
        // holds a null image.
        EXPECT_FALSE(GroupIconProvider::cgImage(emojiGroup, size));
        EXPECT_FALSE(GroupIconProvider::cgImage(gridGroup, size));
    }
}

TEST_F(GroupIconRendererTest, TheCachedTileKeepsItsFirstSizeUntilInvalidated) {
    GroupIconProvider& provider = GroupIconProvider::shared();
    const AppGroup g = group(QStringLiteral("🛰️"), 3, GroupIconStyle::grid);

    // A failed render is not kept.
    EXPECT_TRUE(provider.icon(g, std::numeric_limits<double>::quiet_NaN()).isNull());
    EXPECT_TRUE(provider.icon(g, 0).isNull());
    EXPECT_FALSE(provider.cachedImage(g.id));

    const QImage first = provider.icon(g, 512);
    EXPECT_EQ(first.size(), QSize(512, 512));
    EXPECT_TRUE(sameBytes(first, GroupIconProvider::renderGridIcon(g, 512)));
    // The cache is asked before the size is looked at, so 128 and even the undrawable 0 both
    // return the stored 512 tile.
    EXPECT_EQ(provider.icon(g, 128).size(), QSize(512, 512));
    EXPECT_EQ(provider.icon(g, 0).size(), QSize(512, 512));

    // Only removing the entry lets a new size take effect: the next read misses, draws at 128 and
    // stores that tile.
    provider.invalidate(g.id);
    EXPECT_EQ(provider.icon(g, 128).size(), QSize(128, 128));
    provider.invalidateAll();
    EXPECT_EQ(provider.icon(g, 64).size(), QSize(64, 64));
}

// Any thread may draw: worker threads produce the same bytes as the main thread.
TEST_F(GroupIconRendererTest, WorkerThreadsDrawTheSameTiles) {
    const AppGroup emojiGroup = group(QStringLiteral("🌍"));
    const AppGroup gridGroup = group(QString(), 4, GroupIconStyle::grid);
    // The reference tiles are drawn on the main thread before a worker starts.
    const QImage emojiTile = GroupIconProvider::renderEmojiIcon(emojiGroup, 256);
    const QImage gridTile = GroupIconProvider::renderGridIcon(gridGroup, 256);
    constexpr int threadCount = 4;
    // Sized in advance so that each thread writes to its own element and the vectors do not
    // reallocate while the threads run.
    std::vector<QImage> emojiResults(threadCount);
    std::vector<QImage> gridResults(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // t is captured by value, as it is the thread's own index and the loop goes on changing
        // it.
        threads.emplace_back([&, t] {
            emojiResults[t] = GroupIconProvider::renderEmojiIcon(emojiGroup, 256);
            // Goes through cgImage, so the choice of renderer is exercised on the workers too. A
            // failed render becomes a null image, which cannot match the reference.
            gridResults[t] = GroupIconProvider::cgImage(gridGroup, 256).value_or(QImage());
        });
    }
    // Every thread is joined before the results are read; the join makes their writes visible
    // here, and comparing on the main thread keeps test assertions out of the workers.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < threadCount; ++t) {
        EXPECT_TRUE(sameBytes(emojiResults[t], emojiTile)) << t;
        EXPECT_TRUE(sameBytes(gridResults[t], gridTile)) << t;
    }
}

}  // namespace
}  // namespace pellora
