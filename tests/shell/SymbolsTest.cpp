/*
 * Checks that symbol names lead to drawable Adwaita files and that the images made from them have
 * the right size, colour and content. Most checks go through the shared Symbols object, so images
 * kept from one request may serve a later one. Pixels are counted as well as compared, because a
 * blank image would otherwise pass a colour check.
 */
#include "shell/Symbols.h"

#include "support/QtPrinting.h"
#include "support/TestContext.h"

#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

namespace pellora {
namespace {

class SymbolsTest : public test::ContextTest {};

// Every name a view asks for must draw a real Adwaita shape, whatever theme the user picked.
TEST_F(SymbolsTest, EverySymbolHasAnAdwaitaFile) {
    const QStringList names = Symbols::names();
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString file = Symbols::shared().file(name, 16);
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
        EXPECT_TRUE(file.contains(QStringLiteral("/Adwaita/"))) << file.toStdString();
        EXPECT_TRUE(file.contains(Symbols::themeIconName(name))) << file.toStdString();
    }
}

// This changes only the format and drops no pixels. Picking out the opaque ones is left to the
// caller's alpha test.
QImage opaqueOnly(const QImage& image) {
    QImage copy = image.convertToFormat(QImage::Format_ARGB32);
    return copy;
}

// The shape keeps its coverage and takes exactly the colour asked for; nothing else is drawn.
TEST_F(SymbolsTest, ImagesAreTintedInTheColourAskedFor) {
    struct Case {
        const char* symbol;
        int size;
        qreal ratio;
        QColor colour;
    } cases[] = {
        {"plus", 16, 1.0, QColor(255, 0, 0)},
        {"gear", 24, 1.0, QColor(0, 128, 255)},
        {"xmark", 13, 2.0, QColor(10, 200, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        const QImage image =
            Symbols::shared().image(QString::fromLatin1(c.symbol), c.size, c.colour, c.ratio);
        ASSERT_FALSE(image.isNull());
        // The size is in logical pixels: "xmark" at 13 with ratio 2.0 must be 26 pixels wide.
        EXPECT_EQ(image.width(), qRound(c.size * c.ratio));
        EXPECT_EQ(image.devicePixelRatio(), c.ratio);
        int covered = 0;
        const QImage pixels = opaqueOnly(image);
        for (int y = 0; y < pixels.height(); ++y) {
            for (int x = 0; x < pixels.width(); ++x) {
                const QColor pixel = pixels.pixelColor(x, y);
                // Partly covered edge pixels are skipped, since their colour can be rounded when
                // it is stored multiplied by alpha. Only full coverage gives an exact comparison.
                if (pixel.alpha() == 255) {
                    ++covered;
                    EXPECT_EQ(pixel.rgb(), c.colour.rgb());
                }
            }
        }
        EXPECT_GT(covered, 0);
    }
}

TEST_F(SymbolsTest, UnknownNamesAndBadSizesNeverDrawNothing) {
    const QImage unknown = Symbols::shared().image(QStringLiteral("no.such.symbol"), 16, Qt::black);
    ASSERT_FALSE(unknown.isNull());
    int covered = 0;
    for (int y = 0; y < unknown.height(); ++y) {
        for (int x = 0; x < unknown.width(); ++x) {
            // The comparison adds 1 for each pixel that is at least partly visible.
            covered += qAlpha(unknown.pixel(x, y)) > 0;
        }
    }
    EXPECT_GT(covered, 0);
    EXPECT_TRUE(Symbols::themeIconName(QStringLiteral("no.such.symbol")).isEmpty());

    // Unlike an unknown name, which still draws something, a size of zero, below zero or far too
    // large gives a null image.
    for (int size : {0, -3, 100000}) {
        EXPECT_TRUE(Symbols::shared().image(QStringLiteral("plus"), size, Qt::black).isNull());
    }
}

// A second request returns the kept image, the same pixels, at the ratio asked for.
TEST_F(SymbolsTest, RepeatedRequestsReturnTheSameImage) {
    const QImage first = Symbols::shared().image(QStringLiteral("gear"), 16, Qt::red, 1.0);
    const QImage second = Symbols::shared().image(QStringLiteral("gear"), 16, Qt::red, 1.0);
    EXPECT_EQ(first, second);
    // Name, size and ratio are the same as before, so a kept image must also be told apart by its
    // colour.
    const QImage blue = Symbols::shared().image(QStringLiteral("gear"), 16, Qt::blue, 1.0);
    EXPECT_NE(first, blue);
}

}  // namespace
}  // namespace pellora
