/*
 * Checks the emoji palette, the view that shows it and the button that opens the view in a popup.
 * The palette is compared with a table of code points. View and button get a getter and a setter
 * for a string held by the test, so a pick is seen by reading that string, while highlighting is
 * read back from rendered pixels. The button tests use events made by Qt's test library, some sent
 * to the widget and some to its window.
 */
#include "shell/EmojiPickerView.h"

#include "shell/EmojiPickerButton.h"
#include "shell/Popover.h"
#include "support/QtPrinting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace pellora {
namespace {

struct ListedCategory {
    const char* name;
    std::vector<const char*> scalars;  // each emoji as hexadecimal scalar values
};

// Written as code points so that FE0F, the invisible variation selector, can be seen and compared.
// The order counts: rows and positions are matched one to one with the palette, so an emoji added
// or moved there has to be changed here too.
const ListedCategory kListed[] = {
    {"Work",
     {"1F4BC",     "1F4CA",      "1F4CB",      "1F4CC",      "1F4CE", "1F5C2 FE0F", "1F4DD",
      "270F FE0F", "1F4C5",      "1F5D3 FE0F", "1F4CF",      "1F4D0", "1F58A FE0F", "1F5D2 FE0F",
      "1F4C2",     "1F5C3 FE0F", "1F4C7",      "1F5C4 FE0F", "1F4DC", "1F58B FE0F"}},
    {"Tech",
     {"1F4BB", "1F5A5 FE0F", "2328 FE0F", "1F5B1 FE0F", "1F527",      "1F6E0 FE0F", "2699 FE0F",
      "1F41B", "1F680",      "1F4E6",     "1F50C",      "1F5A8 FE0F", "1F4E1",      "1F50B",
      "1F4BD", "1F4BF",      "1F4DF",     "1F5B2 FE0F", "1F52D",      "1F52C"}},
    {"Creative", {"1F3A8", "1F58C FE0F", "1F3AD", "1F4F8", "1F3AC",      "1F3B5", "1F3B8",
                  "1F3B9", "1F399 FE0F", "1F3A7", "1F3A4", "1F5BC FE0F", "1F4FB", "1F3BB",
                  "1F941", "1F3BA",      "1F3B7", "1F4F7", "1F39E FE0F", "1F3AA"}},
    {"Social", {"1F4AC", "1F4F1",      "1F4DE", "1F310", "2709 FE0F",  "1F4E2",      "1F514",
                "1F465", "1F48C",      "1F91D", "1F44B", "1F9E0",      "1F441 FE0F", "2764 FE0F",
                "1F4A1", "1F5E3 FE0F", "1F464", "1F4E3", "1F399 FE0F", "1F933"}},
    {"Files & Security",
     {"1F4C1",      "1F4BE",     "1F510", "1F511", "1F5D1 FE0F", "1F4E4", "1F4E5",
      "1F517",      "2601 FE0F", "1F512", "1F513", "1F6E1 FE0F", "1F50F", "1F4CB",
      "1F5DD FE0F", "1F4CC",     "1F516", "1F4CE", "1F50D",      "1F50E"}},
    {"Life", {"1F3E0", "1F697", "1F355", "2615",  "1F3CB FE0F", "1F4DA",      "2708 FE0F",
              "1F6D2", "1F3AE", "1F436", "1F33F", "1F34E",      "1F3D6 FE0F", "26BD",
              "1F3AF", "1F3C6", "1F680", "1F30D", "1F381",      "1F6CB FE0F"}},
    {"Symbols", {"2B50",  "1F525", "1F4A1", "26A1",      "1F3C5", "1F31F", "26A0 FE0F",
                 "2705",  "274C",  "1F534", "1F7E1",     "1F7E2", "1F535", "1F7E3",
                 "1F7E0", "26AB",  "26AA",  "267E FE0F", "1F530", "1F38C"}},
};

QString fromScalars(const char* listed) {
    QString text;
    for (const QString& hex : QString::fromLatin1(listed).split(QLatin1Char(' '))) {
        // A value above FFFF becomes two UTF-16 units: `1F5C2 FE0F` gives a string of three units,
        // the surrogate pair and the selector.
        const char32_t scalar = hex.toUInt(nullptr, 16);
        text.append(QString::fromUcs4(&scalar, 1));
    }
    return text;
}

TEST(EmojiPalette, SevenCategoriesOfTwentyExactlyAsListed) {
    const QList<EmojiCategory>& categories = EmojiPickerView::categories();
    // The size checks are fatal because the loops below index the palette up to these counts.
    ASSERT_EQ(categories.size(), 7);
    std::set<QUuid> ids;
    for (int c = 0; c < 7; ++c) {
        SCOPED_TRACE(kListed[c].name);
        EXPECT_EQ(categories[c].name, QString::fromUtf8(kListed[c].name));
        ASSERT_EQ(categories[c].items.size(), 20);
        for (int i = 0; i < 20; ++i) {
            // Byte for byte, the variation selector included.
            EXPECT_EQ(categories[c].items[i].toUtf8(), fromScalars(kListed[c].scalars[i]).toUtf8())
                << "cell " << i + 1;
        }
        EXPECT_EQ(QSet<QString>(categories[c].items.begin(), categories[c].items.end()).size(), 20)
            << "a category repeats an emoji";
        ids.insert(categories[c].id);
    }
    EXPECT_EQ(ids.size(), 7u);
    // The same list object comes back on a second call, so the ids, and references into the list,
    // stay the same between calls.
    EXPECT_EQ(&EmojiPickerView::categories(), &categories);
    EXPECT_EQ(EmojiPickerView::categories()[0].id, categories[0].id);
    EXPECT_EQ(categories[4].items[0], QStringLiteral("📁"));

    // The emoji that stand in two categories, and only those.
    std::map<QString, QStringList> homes;
    // Turns the palette round, from emoji to category names. Names are appended in palette order,
    // so the expected lists below must keep it too: Work before Files & Security.
    for (const EmojiCategory& category : categories) {
        for (const QString& item : category.items) {
            homes[item].append(category.name);
        }
    }
    std::map<QString, QStringList> shared;
    for (const auto& [item, names] : homes) {
        if (names.size() > 1) {
            shared[item] = names;
        }
    }
    const QStringList workAndFiles{QStringLiteral("Work"), QStringLiteral("Files & Security")};
    EXPECT_EQ(
        shared,
        (std::map<QString, QStringList>{
            {QStringLiteral("📋"), workAndFiles},
            {QStringLiteral("📌"), workAndFiles},
            {QStringLiteral("📎"), workAndFiles},
            {QStringLiteral("🚀"), {QStringLiteral("Tech"), QStringLiteral("Life")}},
            {QStringLiteral("🎙️"), {QStringLiteral("Creative"), QStringLiteral("Social")}},
            {QStringLiteral("💡"), {QStringLiteral("Social"), QStringLiteral("Symbols")}},
        }));
}

QList<QAbstractButton*> cellsOf(QWidget* picker) {
    // findChildren() follows the order of the child lists, and highlightedCells() relies on that
    // being palette order.
    QList<QAbstractButton*> cells = picker->findChildren<QAbstractButton*>();
    return cells;
}

QAbstractButton* cellFor(QWidget* picker, const QString& emoji) {
    for (QAbstractButton* cell : cellsOf(picker)) {
        if (cell->text() == emoji) {
            return cell;
        }
    }
    return nullptr;
}

// The cells drawn highlighted, as "category:position", read from a pixel of the cell's rounded
// background beside the emoji.
QStringList highlightedCells(EmojiPickerView& view) {
    const QList<EmojiCategory>& categories = EmojiPickerView::categories();
    // No colour is written down here: one pixel per cell is sampled, the colour shared by the
    // largest number of cells counts as plain, and any other as highlighted. That works while
    // highlighted cells are few; the tests expect at most two of 140.
    std::map<QRgb, int> samples;
    std::vector<std::pair<QString, QRgb>> cells;
    const QList<QAbstractButton*> buttons = cellsOf(&view);
    int index = 0;
    for (const EmojiCategory& category : categories) {
        for (int i = 0; i < category.items.size(); ++i, ++index) {
            // value() gives a null pointer past the end, so a view with too few cells ends in a
            // failed check rather than an invalid access.
            QAbstractButton* cell = buttons.value(index);
            EXPECT_TRUE(cell && cell->text() == category.items[i]);
            if (!cell) {
                return {};
            }
            // Three pixels from the left edge and half way down, because a pixel of the emoji
            // itself would differ in colour from cell to cell.
            const QRgb sample = cell->grab().toImage().pixel(3, EmojiPickerView::cellSize / 2);
            ++samples[sample];
            cells.emplace_back(category.name + QStringLiteral(":%1").arg(i + 1), sample);
        }
    }
    QRgb plain = 0;
    int most = 0;
    for (const auto& [sample, count] : samples) {
        if (count > most) {
            plain = sample;
            most = count;
        }
    }
    QStringList highlighted;
    for (const auto& [name, sample] : cells) {
        if (sample != plain) {
            highlighted.append(name);
        }
    }
    return highlighted;
}

TEST(EmojiPickerView, TheSelectionIsHighlightedWhereverItStands) {
    // An emoji found in two categories lights both cells; one outside the palette and an empty
    // selection light none. The last row shows that the full text is compared, since the palette's
    // entry ends in FE0F.
    const struct {
        const char* selection;
        QStringList highlighted;
    } cases[] = {
        {"📁", {QStringLiteral("Files & Security:1")}},
        {"📋", {QStringLiteral("Work:3"), QStringLiteral("Files & Security:14")}},
        {"🦄", {}},
        {"", {}},
        // Without its variation selector it is another text.
        {"🖥", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection);
        QString value = QString::fromUtf8(c.selection);
        EmojiPickerView view({[&] { return value; }, [&](const QString& v) { value = v; }}, {});
        EXPECT_EQ(highlightedCells(view), c.highlighted);
    }
}

TEST(EmojiPickerView, PickWritesTheSelectionThenRunsOnPick) {
    QStringList journal;
    QString value = QStringLiteral("🦄");
    // onPick reads `value` when it runs, so the second journal line proves that the new value was
    // already stored by then, not just that both callbacks were called.
    EmojiPickerView view({[&] { return value; },
                          [&](const QString& v) {
                              value = v;
                              journal.append(QStringLiteral("set ") + v);
                          }},
                         [&] { journal.append(QStringLiteral("onPick with ") + value); });
    EXPECT_EQ(view.size(), QSize(360, 340));
    QTest::mouseClick(cellFor(&view, QStringLiteral("💼")), Qt::LeftButton);
    EXPECT_EQ(journal, (QStringList{QStringLiteral("set 💼"), QStringLiteral("onPick with 💼")}));
    EXPECT_EQ(highlightedCells(view), QStringList{QStringLiteral("Work:1")});
}

// The button with its picker, in a window of its own.
class EmojiPickerButtonTest : public ::testing::Test {
protected:
    EmojiPickerButtonTest() {
        window.resize(300, 200);
        button = new EmojiPickerButton(
            {[this] { return value; }, [this](const QString& v) { value = v; }}, &window);
        button->move(20, 20);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void open() {
        QTest::mouseClick(button, Qt::LeftButton);
        // A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_TRUE(button->showPicker());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(button->picker()));
    }

    QString value = QStringLiteral("📁");
    QWidget window;
    EmojiPickerButton* button;
};

TEST_F(EmojiPickerButtonTest, OneClickOnACellPicksAndCloses) {
    EXPECT_EQ(button->size(), QSize(56, 56));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Change icon"));
    EXPECT_FALSE(button->showPicker());
    open();
    Popover* picker = button->picker();
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->placement(), Popover::Placement::below);
    // The picker's top edge lies on the screen row directly under the button.
    EXPECT_EQ(picker->geometry().top(), button->mapToGlobal(QPoint(0, button->height())).y());
    QTest::mouseClick(cellFor(picker, QStringLiteral("🚀")), Qt::LeftButton);
    EXPECT_EQ(value, QStringLiteral("🚀"));
    EXPECT_FALSE(button->showPicker());
    // The picker closes at once, but its deletion waits for the event loop, so one turn is needed
    // before picker() is null.
    QTest::qWait(0);
    EXPECT_FALSE(button->picker()) << "a closed picker is deleted";

    // Opened again, it shows the new choice.
    open();
    auto* view = button->picker()->findChild<EmojiPickerView*>();
    ASSERT_TRUE(view);
    // The rocket is the ninth cell of Tech and the seventeenth of Life, so one pick lights two
    // cells.
    EXPECT_EQ(highlightedCells(*view),
              (QStringList{QStringLiteral("Tech:9"), QStringLiteral("Life:17")}));
}

TEST_F(EmojiPickerButtonTest, EscapeOrASecondClickOnTheButtonCloses) {
    open();
    QTest::keyClick(button->picker(), Qt::Key_Escape);
    EXPECT_FALSE(button->showPicker());
    EXPECT_EQ(value, QStringLiteral("📁"));

    // The click that closes the popup reaches the window system's popup handling first; it
    // must not reach the button and open a new picker.
    open();
    // The events go to the window's handle and not to the button, so the position must be in
    // window coordinates: a button of 56 by 56 at (20, 20) has its centre at (47, 47).
    const QPoint centre = button->mapTo(&window, button->rect().center());
    // Press and release as a person makes them, with time in between for a replayed press.
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, centre);
    QTest::qWait(20);
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, centre);
    QTest::qWait(20);
    // Checked after the release and another wait, because a button normally acts on the release: a
    // press let through to it would show its effect only by now.
    EXPECT_FALSE(button->showPicker());
    EXPECT_EQ(value, QStringLiteral("📁"));

    // The next click opens it again.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, centre);
    EXPECT_TRUE(button->showPicker());
}

}  // namespace
}  // namespace pellora
