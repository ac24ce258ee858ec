/*
 * Drives the theme pane through its option rows and its glassy toggle, and compares what it shows
 * with what the shared defaults hold. Data goes both ways: a click stores a value, and a value
 * stored elsewhere changes the pane once its notice arrives. The write counts tell the two apart,
 * since a pane that answered a notice by storing the value again would add a write of its own.
 * Rows are 0 for system, 1 for light and 2 for dark.
 */
#include "settings/ThemeSettingsView.h"

#include "settings/PaneFixture.h"
#include "settings/PaneWidgets.h"
#include "support/QtPrinting.h"

#include <QAbstractButton>
#include <QCheckBox>

#include <gtest/gtest.h>

namespace pellora {
namespace {

class ThemeSettingsViewTest : public test::PaneTest {
protected:
    // Returns -1 when no row has a checkmark. The walk goes on after the first match, so a second
    // checkmark is reported as a failure; the check is not fatal and the last match is returned.
    int selectedRow(const ThemeSettingsView& view) {
        int found = -1;
        for (int i = 0; i < 3; ++i) {
            if (view.showsCheckmark(i)) {
                EXPECT_EQ(found, -1) << "two rows selected";
                found = i;
            }
        }
        return found;
    }
};

TEST_F(ThemeSettingsViewTest, AnEmptySuiteShowsSystemAndGlassyAndWritesNothing) {
    ThemeSettingsView view;
    view.show();
    settle();
    EXPECT_EQ(selectedRow(view), 0);
    EXPECT_TRUE(view.glassyToggle()->isChecked());
    // Showing the defaults must not store them: an untouched setting stays absent.
    EXPECT_EQ(allWrites(), 0);
    EXPECT_EQ(ThemeSettingsView::title(), QStringLiteral("Theme"));
}

// The stored text selects a row only when it is an option's id exactly.
TEST_F(ThemeSettingsViewTest, TheStoredTextSelectsItsRow) {
    // Text that matches no id, whether by case, as "Dark", or by being empty, selects nothing. A
    // value that is not text, such as the number 3, counts as absent and gives row 0.
    struct Case {
        platform::PropertyList stored;
        int row;
    } cases[] = {
        {"system", 0}, {"light", 1}, {"dark", 2}, {"Dark", -1}, {"sepia", -1}, {"", -1}, {3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        sharedDefaults().set(keys::panelTheme, c.stored);
        ThemeSettingsView view;
        EXPECT_EQ(selectedRow(view), c.row);
    }
}

TEST_F(ThemeSettingsViewTest, ClickingARowStoresItsIdAtOnce) {
    sharedDefaults().set(keys::panelTheme, "sepia");
    settle();
    // Storing "sepia" is itself a write, so the count starts after it.
    const int before = writesOf(keys::panelTheme);
    ThemeSettingsView view;
    view.optionButton(2)->click();
    // Read before settling, which proves that the click has stored the value by the time it
    // returns.
    EXPECT_EQ(sharedDefaults().string(keys::panelTheme), QStringLiteral("dark"));
    EXPECT_EQ(selectedRow(view), 2);
    settle();

    // The selected row again: the same value once more, nothing else changes.
    view.optionButton(2)->click();
    settle();
    EXPECT_EQ(writesOf(keys::panelTheme) - before, 2);
    EXPECT_EQ(selectedRow(view), 2);
}

// Only the chosen option's icon takes the accent; the others are secondary.
TEST_F(ThemeSettingsViewTest, OnlyTheSelectedIconIsInTheAccentColour) {
    ThemeSettingsView view;
    view.optionButton(1)->click();
    const QColor accent = pane::accent(view.palette());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The conversion gives one known pixel format with plain alpha, whatever format the icon
        // was drawn in.
        const QImage icon = view.iconImage(i).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(icon.isNull());
        bool sawAccent = false;
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                const QColor pixel = icon.pixelColor(x, y);
                // Nearly opaque pixels alone are compared, which leaves out the soft edges of the
                // shape. QColor::rgb() always reports full alpha, so the pixel's own alpha has to
                // be tested separately.
                if (pixel.alpha() > 200 && pixel.rgb() == accent.rgb()) {
                    sawAccent = true;
                }
            }
        }
        EXPECT_EQ(sawAccent, i == 1);
    }
}

TEST_F(ThemeSettingsViewTest, TheGlassyToggleWritesOnTheUsersClickOnly) {
    ThemeSettingsView view;
    // The click goes to the inner check box, as a user's would. The toggle starts on, so one click
    // has to store false.
    view.glassyToggle()->checkBox()->click();
    settle();
    EXPECT_EQ(sharedDefaults().object(keys::glassyStyle)->toBoolean(), false);
    EXPECT_EQ(writesOf(keys::glassyStyle), 1);
    EXPECT_FALSE(view.glassyToggle()->isChecked());
}

// A backup import or another view writes the keys: the pane follows without writing back.
TEST_F(ThemeSettingsViewTest, ChangesMadeElsewhereShowAtTheNextNotice) {
    ThemeSettingsView view;
    sharedDefaults().set(keys::panelTheme, "light");
    sharedDefaults().set(keys::glassyStyle, false);
    settle();
    EXPECT_EQ(selectedRow(view), 1);
    EXPECT_FALSE(view.glassyToggle()->isChecked());
    // One write for each key is the test's own; a pane that wrote back would make it two.
    EXPECT_EQ(writesOf(keys::panelTheme), 1);
    EXPECT_EQ(writesOf(keys::glassyStyle), 1);
}

}  // namespace
}  // namespace pellora
