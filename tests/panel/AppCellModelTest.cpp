/*
 * Checks the rules behind an application's tile without showing a widget: what a drop does, which
 * menu entries are offered, how the flags change the look, and the two heights. The drag tests
 * follow the path of a real drop: url() puts the identifier into a URL, droppedTexts() takes the
 * texts out of the mime data, and read() or dropDecision() judges them. Drops and looks are tables
 * of named rows, each run as a test of its own.
 */
#include "panel/AppCellModel.h"

#include "panel/ReorderPayload.h"
#include "store/AppGroup.h"
#include "support/QtPrinting.h"

#include <QMimeData>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using AppCellModel::DropDecision;
using AppCellModel::MenuEntry;
using Kind = DropDecision::Kind;
using Action = MenuEntry::Action;

TEST(ReorderPayload, RoundTripsThroughTheDraggedUrls) {
    const std::optional<QUrl> url = ReorderPayload::url(QStringLiteral("com.apple.Notes"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toString(), QStringLiteral("x-pellora-reorder:com.apple.Notes"));

    QMimeData data;
    data.setUrls({*url});
    EXPECT_EQ(ReorderPayload::read(ReorderPayload::droppedTexts(data)),
              QStringLiteral("com.apple.Notes"));
}

TEST(ReorderPayload, AnIdentifierNoUrlCanHoldGivesNoDrag) {
    // None of these can stand in a URL as written: a space, a percent sign without two hex digits
    // after it, and a line break. No URL is expected at all, rather than one with the identifier
    // altered.
    for (const char* id : {"com.example.with space", "com.example.%zz", "a\nb"}) {
        EXPECT_FALSE(ReorderPayload::url(QString::fromUtf8(id))) << id;
    }
}

struct ReadCase {
    const char* name;
    QStringList texts;
    std::optional<QString> expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the row's name;
// without it a failure would show the struct's raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReorderPayloadRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReorderPayloadRead, TakesTheFirstPayloadWithTheSchemeAsWritten) {
    EXPECT_EQ(ReorderPayload::read(GetParam().texts), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReorderPayloadRead,
    ::testing::Values(
        ReadCase{"first_of_two",
                 {"file:///tmp/a.txt", "x-pellora-reorder:org.A", "x-pellora-reorder:org.B"},
                 QStringLiteral("org.A")},
        ReadCase{"letter_case_counts", {"X-Pellora-Reorder:org.A"}, std::nullopt},
        ReadCase{"empty_identifier", {"x-pellora-reorder:"}, QString()},
        ReadCase{"other_schemes_only", {"file:///tmp/a.txt", "https://example.com"}, std::nullopt},
        ReadCase{"nothing", {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Drop data as another program's drag brings it: the bytes the sender wrote, not decoded URLs
// (which would lower the scheme's letters).
class RawDropData : public QMimeData {
public:
    explicit RawDropData(QByteArray bytes) : bytes_(std::move(bytes)) {}
    QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }
    bool hasFormat(const QString& format) const override { return formats().contains(format); }

protected:
    // The bytes go back as a QByteArray even when URLs are asked for; other formats get an invalid
    // QVariant, which means no data.
    QVariant retrieveData(const QString& format, QMetaType) const override {
        return format == QStringLiteral("text/uri-list") ? QVariant(bytes_) : QVariant();
    }

private:
    QByteArray bytes_;
};

TEST(ReorderPayload, ReadsTheRawUriListSoTheSchemeIsSeenAsWritten) {
    // A line starting with # is a comment in a URI list and is dropped; CRLF ends the lines. Both
    // payloads keep their letters as sent, so read() passes over the capital one and gives org.B.
    // Had the scheme been lowered on the way, the answer would be org.A.
    const RawDropData data("# dragged\r\nX-PELLORA-REORDER:org.A\r\nx-pellora-reorder:org.B\r\n");
    EXPECT_EQ(ReorderPayload::droppedTexts(data),
              (QStringList{QStringLiteral("X-PELLORA-REORDER:org.A"),
                           QStringLiteral("x-pellora-reorder:org.B")}));
    EXPECT_EQ(ReorderPayload::read(ReorderPayload::droppedTexts(data)), QStringLiteral("org.B"));
}

struct DropCase {
    const char* name;
    QStringList texts;
    bool editable;
    bool hasGroup;
    bool installed;
    DropDecision expected;
};

void PrintTo(const DropCase& c, std::ostream* os) {
    *os << c.name;
}

class DropDecisionTable : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropDecisionTable, Decides) {
    const DropCase& c = GetParam();
    EXPECT_EQ(AppCellModel::dropDecision(c.texts, c.editable, c.hasGroup, c.installed,
                                         QStringLiteral("org.Own")),
              c.expected);
}

const QUrl kDoc = QUrl::fromLocalFile(QStringLiteral("/home/u/doc.txt"));
const QUrl kPic = QUrl::fromLocalFile(QStringLiteral("/home/u/pic.png"));

INSTANTIATE_TEST_SUITE_P(
    Table, DropDecisionTable,
    ::testing::Values(
        DropCase{"payload_and_files_reorder_only",
                 {"file:///home/u/doc.txt", "x-pellora-reorder:org.Other"},
                 true,
                 true,
                 true,
                 {Kind::reorder, QStringLiteral("org.Other"), {}}},
        DropCase{"files_on_an_installed_tile_open_in_order",
                 {"file:///home/u/doc.txt", "https://example.com/", "file:///home/u/pic.png"},
                 true,
                 true,
                 true,
                 {Kind::openFiles, {}, {kDoc, kPic}}},
        DropCase{"files_on_a_missing_application_are_refused",
                 {"file:///home/u/doc.txt"},
                 true,
                 true,
                 false,
                 {}},
        DropCase{"payload_on_a_grid_that_is_not_editable_is_refused",
                 {"x-pellora-reorder:org.Other"},
                 false,
                 true,
                 true,
                 {}},
        DropCase{"payload_without_a_group_is_refused",
                 {"x-pellora-reorder:org.Other"},
                 true,
                 false,
                 true,
                 {}},
        DropCase{"files_still_open_where_payloads_do_not_count",
                 {"x-pellora-reorder:org.Other", "file:///home/u/doc.txt"},
                 false,
                 true,
                 true,
                 {Kind::openFiles, {}, {kDoc}}},
        DropCase{"empty_identifier_is_taken_and_moves_nothing",
                 {"x-pellora-reorder:", "file:///home/u/doc.txt"},
                 true,
                 true,
                 true,
                 {Kind::taken, {}, {}}},
        DropCase{"own_identifier_is_taken_and_moves_nothing",
                 {"x-pellora-reorder:org.Own"},
                 true,
                 true,
                 false,
                 {Kind::taken, {}, {}}},
        DropCase{"web_links_only_are_refused", {"https://example.com/"}, true, true, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The titles of the entries, "-" for a separator and "Move to [a, b]" for the submenu.
QStringList titles(const std::vector<MenuEntry>& entries) {
    QStringList result;
    for (const MenuEntry& entry : entries) {
        if (entry.action == Action::separator) {
            result.append(QStringLiteral("-"));
        } else if (entry.action == Action::moveTo) {
            QStringList targets;
            for (const MenuEntry::Target& target : entry.targets) {
                targets.append(target.title);
            }
            result.append(entry.title + QStringLiteral(" [") + targets.join(QStringLiteral(", ")) +
                          QStringLiteral("]"));
        } else {
            result.append(entry.title +
                          (entry.destructive ? QStringLiteral(" (destructive)") : QString()));
        }
    }
    return result;
}

// The members are initialised before the constructor's body runs, so work exists when it is copied
// into groups. Its name is set before that copy, because the list holds a group of its own and
// would miss a later change.
class MenuEntries : public ::testing::Test {
protected:
    MenuEntries() {
        work.name = QStringLiteral("Work");
        groups = {AppGroup::created(QStringLiteral("Creative"), QStringLiteral("\U0001F3A8")), work,
                  AppGroup::created(QStringLiteral("Utilities"), QStringLiteral("\U0001F527"))};
    }
    AppGroup work = AppGroup::created(QStringLiteral("Work"), QStringLiteral("\U0001F4BC"));
    QList<AppGroup> groups;
};

TEST_F(MenuEntries, ARunningApplicationInAnEditableGroupWithOthers) {
    const std::vector<MenuEntry> entries =
        AppCellModel::menuEntries(true, true, work.id, work.name, false, groups);
    EXPECT_EQ(titles(entries), (QStringList{"Show All Windows", "Hide", "-", "Quit", "Force Quit",
                                            "-", "Show in Files", "-",
                                            "Move to [\U0001F3A8 Creative, \U0001F527 Utilities]",
                                            "Remove from Work (destructive)"}));
    // The targets are the other groups, in stored order.
    EXPECT_EQ(entries[8].targets[0].groupID, groups[0].id);
    // Separators count as entries, which puts the submenu at index 8. The second target is
    // groups[2] because groups[1] is work itself, where the application already is.
    EXPECT_EQ(entries[8].targets[1].groupID, groups[2].id);
}

TEST_F(MenuEntries, WithOneGroupOrInAnAgentThereIsNoMoveTo) {
    // The first call has work as the single group, so there is nowhere to move to; the second has
    // three groups but sets the agent flag. An application that is not running gets Open in place
    // of the window and quit entries.
    const QStringList expected{"Open", "-", "Show in Files", "-", "Remove from Work (destructive)"};
    EXPECT_EQ(titles(AppCellModel::menuEntries(false, true, work.id, work.name, false, {work})),
              expected);
    EXPECT_EQ(titles(AppCellModel::menuEntries(false, true, work.id, work.name, true, groups)),
              expected);
}

TEST_F(MenuEntries, WithoutEditingOnlyTheApplicationsEntries) {
    EXPECT_EQ(titles(AppCellModel::menuEntries(false, false, work.id, work.name, false, groups)),
              (QStringList{"Open", "-", "Show in Files"}));
    // A null group id counts as no group, so being editable adds nothing here.
    EXPECT_EQ(titles(AppCellModel::menuEntries(false, true, QUuid(), work.name, false, groups)),
              (QStringList{"Open", "-", "Show in Files"}));
}

struct PresentationCase {
    const char* name;
    bool hovered, installed, targeted, running;
    AppCellModel::Presentation expected;
};

void PrintTo(const PresentationCase& c, std::ostream* os) {
    *os << c.name;
}

class PresentationTable : public ::testing::TestWithParam<PresentationCase> {};

TEST_P(PresentationTable, FollowsTheFlags) {
    const PresentationCase& c = GetParam();
    EXPECT_EQ(AppCellModel::presentation(c.hovered, c.installed, c.targeted, c.running),
              c.expected);
}

// An installed application grows to 1.06 under the pointer. A missing one stays at 1.0 when
// hovered but still grows when targeted, and it keeps its 0.35 in both rows.
INSTANTIATE_TEST_SUITE_P(
    Table, PresentationTable,
    ::testing::Values(
        PresentationCase{"resting", false, true, false, false, {1.0, 1.0, false, false}},
        PresentationCase{"hovered_running", true, true, false, true, {1.0, 1.06, true, true}},
        PresentationCase{"missing_never_grows_on_hover_or_marks_running",
                         true,
                         false,
                         false,
                         true,
                         {0.35, 1.0, false, false}},
        PresentationCase{
            "missing_but_targeted_grows", false, false, true, false, {0.35, 1.06, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppCellHeights, AreTheTotalsThePanelSizeCountsOn) {
    // AppGridDisplayTest relies on the taller height: its window is sized with 103, and it expects
    // its cells to be that high.
    EXPECT_EQ(AppCellModel::height(false), 81);
    EXPECT_EQ(AppCellModel::height(true), 103);
}

}  // namespace
}  // namespace pellora
