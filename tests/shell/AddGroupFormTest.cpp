/*
 * Checks the form behind adding a group, which holds a typed name and an emoji, says whether they
 * can make a group, and builds it. The name is trimmed for both the decision and the result, while
 * the emoji passes through untouched. Building leaves the form usable, and each build gives a new
 * group.
 */
#include "shell/AddGroupForm.h"

#include "support/QtPrinting.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

struct NameCase {
    const char* what;
    QString typed;
    bool canAdd;
    QString stored;  // the built group's name, when it can be added
};

// U+0085, no-break, ogham, em, narrow no-break, medium mathematical, ideographic spaces; line
// and paragraph separators; the ASCII controls.
const QString kEveryBlank =
    QStringLiteral("\u0085\u00A0\u1680\u2003\u202F\u205F\u3000\u2028\u2029\t\n\v\f\r ");

// Built from kEveryBlank, which has to stay above it: objects like these in one source file are
// initialised from top to bottom. Blanks are removed at the ends alone, so "Design Tools" keeps
// its inner space.
const NameCase kNames[] = {
    {"empty", QString(), false, {}},
    {"spaces", QStringLiteral("   "), false, {}},
    {"tab and newline", QStringLiteral("\t\n"), false, {}},
    {"ideographic space", QStringLiteral("\u3000"), false, {}},
    {"every Unicode blank", kEveryBlank, false, {}},
    {"one letter in spaces", QStringLiteral(" a "), true, QStringLiteral("a")},
    {"blanks around, inner space kept", QStringLiteral("\n\tDesign Tools \r\n"), true,
     QStringLiteral("Design Tools")},
    {"ideographic spaces around", QStringLiteral("\u3000仕事\u3000"), true, QStringLiteral("仕事")},
    {"every blank around", kEveryBlank + QStringLiteral("Work") + kEveryBlank, true,
     QStringLiteral("Work")},
    {"an emoji is a name", QStringLiteral(" 🚀 "), true, QStringLiteral("🚀")},
    {"markup stays text", QStringLiteral("<b>Work</b>"), true, QStringLiteral("<b>Work</b>")},
};

TEST(AddGroupForm, CanAddOnlyATrimmedNameThatIsNotEmpty) {
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.what);
        AddGroupForm form;
        form.name = c.typed;
        EXPECT_EQ(form.canAdd(), c.canAdd);
        // A built group is checked just where adding is allowed; the other rows leave the stored
        // name empty because it plays no part.
        if (c.canAdd) {
            EXPECT_EQ(form.build().name, c.stored);
        }
    }
}

TEST(AddGroupForm, StartsWithTheFolderAndKeepsTheEmojiAsPicked) {
    // Compared as bytes, so the exact code point is checked, with no variation selector after it.
    EXPECT_EQ(AddGroupForm().emoji.toUtf8(), QByteArray("\xF0\x9F\x93\x81"));  // U+1F4C1
    EXPECT_TRUE(AddGroupForm().name.isEmpty());

    // None of these is changed or refused, not even the empty one: " 🚀" with its line break keeps
    // both blanks, though the same blanks around a name would be cut.
    const struct {
        const char* what;
        QString emoji;
    } emojis[] = {
        {"with its variation selector", QStringLiteral("\U0001F5C2\uFE0F")},
        {"blanks not trimmed", QStringLiteral(" \U0001F680\n")},
        {"anything at all", QStringLiteral("not an emoji")},
        {"none", QString()},
    };
    for (const auto& e : emojis) {
        SCOPED_TRACE(e.what);
        AddGroupForm form;
        // A valid name is needed here, since without one canAdd() would be false whatever the
        // emoji.
        form.name = QStringLiteral("Files");
        form.emoji = e.emoji;
        // The emoji plays no part in whether the group can be added.
        EXPECT_TRUE(form.canAdd());
        EXPECT_EQ(form.build().emoji.toUtf8(), e.emoji.toUtf8());
    }
}

TEST(AddGroupForm, BuildsAFreshGroupWithEveryFieldAsANewGroupStarts) {
    AddGroupForm form;
    form.name = QStringLiteral("Work");
    const AppGroup first = form.build();
    // The same unchanged form is built twice, so a differing identifier must come from the build
    // and not from the form.
    const AppGroup second = form.build();
    EXPECT_FALSE(first.id.isNull());
    EXPECT_NE(first.id, second.id) << "each group gets its own identifier";
    EXPECT_TRUE(first.apps.isEmpty());
    EXPECT_FALSE(first.isPinned);
    EXPECT_FALSE(first.isStandalone);
    // The optional fields have to be absent, not filled with a default: an absent value means that
    // no choice has been made for this group.
    EXPECT_FALSE(first.iconName.has_value());
    EXPECT_EQ(first.iconStyle, GroupIconStyle::emoji);
    EXPECT_FALSE(first.iconColor.has_value());
    EXPECT_EQ(first.iconFill, GroupIconFill::solid);
    EXPECT_FALSE(first.popupColumns.has_value());
    EXPECT_FALSE(first.popupMaxRows.has_value());
    EXPECT_FALSE(first.popupShowsTitles.has_value());
    EXPECT_FALSE(first.popupAnchor.has_value());
}

}  // namespace
}  // namespace pellora
