/*
 * Checks the text helpers of StandaloneGroupManager, which are called on the class without an
 * instance: file names made from group names, the bundle identifier, XML text and the stamp of an
 * executable. The first three are pure text functions, so their tests only compare results with
 * tables of inputs. The stamp depends on the file system, so its test makes a real file, sets its
 * times and removes it again. No state passes from one test to another.
 */
#include "standalone/StandaloneGroupManager.h"
#include "store/UuidText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace pellora {
namespace {

using Manager = StandaloneGroupManager;

// Takes a string rather than a QChar so that a character of two UTF-16 units, such as U+20000, can
// be repeated whole.
QString repeated(const QString& piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// Blanks at both ends are dropped first, and a name with nothing left gives the fallback. Dots are
// replaced, not dropped, so "..." gives "___" and can never name a parent directory or a hidden
// file.
TEST(AgentFileNameTest, KeepsLettersMarksNumbersAndBlanksAndReplacesTheRest) {
    // Mixed letters, digits and hyphens, so a result that equals it can only have come from the
    // fallback path.
    const QString fallback = QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    // Replacement goes by code point, not by visible symbol or UTF-16 unit: the emoji joined by
    // U+200D is three code points and gives three underscores. After the heart, U+FE0F stays
    // because it is a mark. The explicit length 7 keeps the NUL inside the text, where a plain C
    // string would end.
    const struct {
        QString name;
        QString expected;
    } cases[] = {
        {QStringLiteral("..."), QStringLiteral("___")},
        {QStringLiteral("   "), fallback},
        {QString(), fallback},
        {QStringLiteral("\t \u3000"), fallback},
        {QStringLiteral("A/B"), QStringLiteral("A_B")},
        {QStringLiteral("Work & Play"), QStringLiteral("Work _ Play")},
        {QStringLiteral("\u2764\ufe0f"), QStringLiteral("_\ufe0f")},
        {QStringLiteral("\U0001F468\u200D\U0001F4BB"), QStringLiteral("___")},
        {QStringLiteral(" \tIn\tner \t"), QStringLiteral("In\tner")},
        {QStringLiteral("\u0420\u0430\u0431\u043e\u0442\u0430 \u4ed5\u4e8b \u0663\u0664"),
         QStringLiteral("\u0420\u0430\u0431\u043e\u0442\u0430 \u4ed5\u4e8b \u0663\u0664")},
        {QStringLiteral("caf\u0065\u0301-x_y"), QStringLiteral("caf\u0065\u0301-x_y")},
        {QStringLiteral(".."), QStringLiteral("__")},
        {QStringLiteral(".hidden"), QStringLiteral("_hidden")},
        {QString::fromUtf8("a\nb\rc\0d", 7), QStringLiteral("a_b_c_d")},
        {QStringLiteral("\"quoted\" 'x'"), QStringLiteral("_quoted_ _x_")},
        // An unpaired surrogate is one character that cannot stay.
        {QString(QChar(0xD83D)) + QStringLiteral("x"), QStringLiteral("_x")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Manager::agentFileName(c.name, fallback), c.expected) << c.name.toStdString();
    }
}

// The limit is 251 bytes of UTF-8, because ".app" adds 4 and a file name may have 255. Only whole
// characters are kept: 62 of four bytes make 248, and a 63rd would need 252.
TEST(AgentFileNameTest, LongNamesAreCutAtACharacterBoundaryToFitOneFileName) {
    const QString fallback = QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    const struct {
        QString name;
        QString expected;
    } cases[] = {
        {repeated(QStringLiteral("a"), 300), repeated(QStringLiteral("a"), 251)},
        {repeated(QStringLiteral("a"), 251), repeated(QStringLiteral("a"), 251)},
        // Two bytes each: 125 fit in 251 bytes.
        {repeated(QStringLiteral("\u00e9"), 200), repeated(QStringLiteral("\u00e9"), 125)},
        // Three bytes each: 83.
        {repeated(QStringLiteral("\u4e8b"), 100), repeated(QStringLiteral("\u4e8b"), 83)},
        // Emoji become "_"; letters outside the first plane take four bytes: 62.
        {repeated(QStringLiteral("\U00020000"), 70), repeated(QStringLiteral("\U00020000"), 62)},
        // A cut that ends on a blank leaves no blank at the end.
        {repeated(QStringLiteral("a"), 250) + QStringLiteral(" bcd"),
         repeated(QStringLiteral("a"), 250)},
    };
    // In the last row the cut at 251 bytes keeps 250 letters and the blank; trimming again after
    // the cut leaves 250.
    for (const auto& c : cases) {
        const QString name = Manager::agentFileName(c.name, fallback);
        EXPECT_EQ(name, c.expected) << c.name.size();
        // Measured in UTF-8 bytes, since QString::size() counts UTF-16 units and would pass names
        // that are too long on disk.
        EXPECT_LE((name + QStringLiteral(".app")).toUtf8().size(), 255);
    }
}

TEST(AgentNamesTest, IdentifierIsThePrefixAndTheUpperCaseIdentifier) {
    AppGroup group;
    // Given in lower case with braces, so the expected text shows that both are changed on the way
    // out.
    group.id = QUuid(QStringLiteral("{3f2504e0-4f89-11d3-9a0c-0305e82c3301}"));
    EXPECT_EQ(Manager::agentBundleIdentifier(group),
              QStringLiteral("com.pellora.agent.3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
}

TEST(AgentNamesTest, TextXmlCannotCarryBecomesTheReplacementCharacter) {
    // Tab, line feed and carriage return are the control characters that XML 1.0 allows, so they
    // stay. The literal with \x01 is split because a hex escape would otherwise take the following
    // "b" as another digit. Half of a surrogate pair is replaced wherever it stands, first or
    // last.
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {QStringLiteral("Plain \u00e9 \U0001F600"), QStringLiteral("Plain \u00e9 \U0001F600")},
        {QStringLiteral("tab\tline\ncr\r"), QStringLiteral("tab\tline\ncr\r")},
        {QStringLiteral("a\x01"
                        "b\x1f"
                        "c"),
         QStringLiteral("a\ufffdb\ufffdc")},
        {QString::fromUtf8("nul\0x", 5), QStringLiteral("nul\ufffdx")},
        {QStringLiteral("\ufffe\uffff"), QStringLiteral("\ufffd\ufffd")},
        {QString(QChar(0xDC00)) + QStringLiteral("z") + QChar(0xD800),
         QStringLiteral("\ufffdz\ufffd")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Manager::xmlSafeText(c.text), c.expected);
    }
}

TEST(ExecutableStampTest, IsTheModificationTimeInWholeSeconds) {
    // The process id keeps test processes that run at the same time from sharing one file.
    const QString path = QDir::tempPath() + QStringLiteral("/stamp-") +
                         QString::number(QCoreApplication::applicationPid());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The fraction is dropped, not rounded: 999999999 ns adds nothing. Before 1970 this means
    // towards zero: -5 s plus 0.5 s is -4.5, which gives "-4" and not "-5".
    const struct {
        std::int64_t seconds;
        long nanoseconds;
        const char* expected;
    } cases[] = {
        {1700000000, 999999999, "1700000000"},
        {0, 0, "0"},
        {-5, 500000000, "-4"},
    };
    for (const auto& c : cases) {
        const timespec times[2] = {{c.seconds, c.nanoseconds}, {c.seconds, c.nanoseconds}};
        // Must succeed before the stamp is read, or the comparison would see the time the file was
        // created.
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        EXPECT_EQ(Manager::stampForExecutable(path), QLatin1String(c.expected));
    }
    QFile::remove(path);
    // A path with no file and an empty path both give the fixed word, so a caller gets text in
    // either case.
    EXPECT_EQ(Manager::stampForExecutable(path), QStringLiteral("unknown"));
    EXPECT_EQ(Manager::stampForExecutable(QString()), QStringLiteral("unknown"));
}

}  // namespace
}  // namespace pellora
