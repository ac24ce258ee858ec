/*
 * Covers three sides of the update feed reader: how versions are ordered, what an RSS item yields,
 * and which documents are refused as a whole. The item tests wrap their fragments in a shared
 * header and footer, so each shows just the items it is about. A document that is no feed gives no
 * result and an error text, while an unusable item inside a sound feed is left out and the rest is
 * kept.
 */
#include "platform/linux/UpdateFeed.h"

#include "support/QtPrinting.h"

#include <gtest/gtest.h>

namespace pellora::platform {
namespace {

TEST(UpdateFeedTest, versionsCompareNumberByNumber) {
    struct Case {
        const char* left;
        const char* right;
        int order;
    };
    const Case cases[] = {
        {"5", "5", 0},       {"5", "6", -1},      {"10", "9", 1},
        {"1.10", "1.9", 1},  {"1.0", "1", 0},     {"1.0.1", "1", 1},
        {"007", "7", 0},     {"2", "1.99.99", 1}, {"12345678901234567890", "9", 1},
        {"1.0.0.0", "1", 0}, {"0.9", "0.10", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
        EXPECT_EQ(
            UpdateFeed::compareVersions(QString::fromLatin1(c.left), QString::fromLatin1(c.right)),
            c.order);
        EXPECT_EQ(
            UpdateFeed::compareVersions(QString::fromLatin1(c.right), QString::fromLatin1(c.left)),
            -c.order);
    }
    // The last entry is the Arabic-Indic digit one: a digit to Unicode, but not one a version may
    // use.
    for (const char* text : {"", ".", "1.", ".1", "1..2", "1.2b", "-1", " 1", "1,2", "١"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(UpdateFeed::isVersion(QString::fromUtf8(text)));
    }
}

// Leaves rss and channel open for parsed() to close.
const char* const header =
    "<?xml version=\"1.0\"?><rss version=\"2.0\" "
    "xmlns:pl=\"https://ostrel.com/xmlns/pellora-updates\" xmlns:x=\"urn:other\"><channel>";

std::optional<UpdateFeed> parsed(const QByteArray& items, QString* error = nullptr) {
    return UpdateFeed::parse(QByteArray(header) + items + "</channel></rss>", error);
}

TEST(UpdateFeedTest, anItemKeepsWhatItSaysAndUnknownElementsAreSkipped) {
    const auto feed = parsed(
        "<item><title>Pellora 1.2</title><x:version>99</x:version>"
        "<pl:version> 12 </pl:version><pl:shortVersionString>1.2</pl:shortVersionString>"
        "<link>https://example.com/1.2</link>"
        "<pl:releaseNotesLink>https://example.com/1.2/notes</pl:releaseNotesLink>"
        "<pl:minimumSystemVersion>5.10</pl:minimumSystemVersion>"
        "<pl:futureThing><deep>x</deep></pl:futureThing>"
        "<description><![CDATA[Fixes <b>things</b> &amp; more]]></description>"
        "<enclosure url=\"https://example.com/Pellora.tar\"/></item>");
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->items().size(), 1u);
    const UpdateItem& item = feed->items().front();
    EXPECT_EQ(item.version, QStringLiteral("12")) << "another namespace's version is not ours";
    EXPECT_EQ(item.shortVersion, QStringLiteral("1.2"));
    EXPECT_EQ(item.pageURL, QUrl(QStringLiteral("https://example.com/1.2")));
    EXPECT_EQ(item.releaseNotesURL, QUrl(QStringLiteral("https://example.com/1.2/notes")));
    EXPECT_EQ(item.minimumSystemVersion, QStringLiteral("5.10"));
    // Inside CDATA nothing is unescaped, so the &amp; arrives as written.
    EXPECT_EQ(item.releaseNotes, QStringLiteral("Fixes <b>things</b> &amp; more"));
}

TEST(UpdateFeedTest, theNewestIsTheHighestVersionThatRunsHere) {
    const auto feed = parsed(
        "<item><pl:version>3</pl:version></item>"
        "<item><pl:version>9</pl:version><pl:minimumSystemVersion>7</pl:minimumSystemVersion>"
        "</item>"
        "<item><pl:version>beta</pl:version></item>"
        "<item><pl:version>8</pl:version><pl:minimumSystemVersion>odd</pl:minimumSystemVersion>"
        "</item>"
        "<item><pl:version>5</pl:version><pl:minimumSystemVersion>6.1</pl:minimumSystemVersion>"
        "</item>"
        "<item><version>11</version></item>");
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->items().size(), 3u) << "items without a usable version are left out";
    // On 6.1.0 item 9 still needs 7, while item 5 needs 6.1 and just meets it. On 6.0.9 both fall
    // away and item 3, which names no minimum, is left.
    EXPECT_EQ(feed->newest(QStringLiteral("6.1.0"))->version, QStringLiteral("5"));
    EXPECT_EQ(feed->newest(QStringLiteral("7.0.0"))->version, QStringLiteral("9"));
    EXPECT_EQ(feed->newest(QStringLiteral("6.0.9"))->version, QStringLiteral("3"));
    EXPECT_FALSE(parsed("")->newest(QStringLiteral("6.1.0")));
}

TEST(UpdateFeedTest, whatIsNotAFeedIsRefused) {
    // The fourth document never binds the pl prefix, the fifth has a second root element, the
    // sixth carries a DOCTYPE, and the last stops before its closing tags.
    const QByteArray documents[] = {
        "",
        "not xml",
        "<feed xmlns=\"http://www.w3.org/2005/Atom\"/>",
        "<rss version=\"2.0\"><channel><item><pl:version>1</pl:version></item></channel></rss>",
        QByteArray(header) + "<item><pl:version>1</pl:version></item></channel></rss><rss/>",
        "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\">]>"
        "<rss version=\"2.0\"><channel/></rss>",
        QByteArray(header) + "<item><pl:version>1</pl:version>",
    };
    for (const QByteArray& document : documents) {
        SCOPED_TRACE(document.toStdString());
        QString error;
        EXPECT_FALSE(UpdateFeed::parse(document, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

}  // namespace
}  // namespace pellora::platform
