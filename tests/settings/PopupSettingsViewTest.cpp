/*
 * Checks the popup pane against in-memory defaults that count writes by key. A picker or toggle
 * writes its key when the user changes it, and a change made elsewhere reaches an open view once
 * settle() has flushed the storage and run the main queue. The write counts guard the other
 * direction: building, showing or refreshing the view must not write anything back. The rows
 * picker also depends on the columns value and is disabled while that is zero.
 */
#include "settings/PopupSettingsView.h"

#include "settings/PaneFixture.h"
#include "settings/PaneWidgets.h"
#include "support/QtPrinting.h"

#include <QCheckBox>
#include <QComboBox>

#include <gtest/gtest.h>

namespace pellora {
namespace {

class PopupSettingsViewTest : public test::PaneTest {
protected:
    // What a user picking the item carrying `tag` does.
    static void pick(QComboBox* box, const QVariant& tag) {
        const int index = box->findData(tag);
        // findData gives -1 when no item carries the tag. The assertion then leaves this helper,
        // not the test that called it.
        ASSERT_GE(index, 0);
        box->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt keeps for choices made by the
        // user.
        Q_EMIT box->activated(index);
    }
    // Wraps a number as the qint64 variant to look up among the item data; 0 finds "Auto".
    static QVariant count(qint64 n) { return QVariant::fromValue(n); }
};

TEST_F(PopupSettingsViewTest, AnEmptySuiteShowsTheDefaultsAndWritesNothing) {
    PopupSettingsView view;
    view.show();
    // Lets pending writes and notices run first, so that a late write would still be counted
    // below.
    settle();
    EXPECT_EQ(view.columnsPicker()->currentText(), QStringLiteral("Auto"));
    EXPECT_EQ(view.rowsPicker()->currentText(), QStringLiteral("Auto"));
    EXPECT_FALSE(view.rowsPicker()->isEnabled());
    EXPECT_TRUE(view.titlesToggle()->isChecked());
    EXPECT_TRUE(view.mostUsedToggle()->isChecked());
    EXPECT_EQ(view.anchorPicker()->currentText(), QStringLiteral("Centered Over the Dock"));
    EXPECT_EQ(allWrites(), 0);
}

TEST_F(PopupSettingsViewTest, PickersOfferAutoThenTheirRange) {
    // The item texts are joined into one string by the callers, so wording, order and number of
    // items are checked together.
    auto texts = [](const QComboBox* box) {
        QStringList list;
        for (int i = 0; i < box->count(); ++i) {
            list.append(box->itemText(i));
        }
        return list;
    };
    PopupSettingsView view;
    EXPECT_EQ(texts(view.columnsPicker()).join(QLatin1Char(',')),
              QStringLiteral("Auto,2,3,4,5,6,7,8"));
    EXPECT_EQ(texts(view.rowsPicker()).join(QLatin1Char(',')), QStringLiteral("Auto,1,2,3,4,5,6"));
    EXPECT_EQ(texts(view.anchorPicker()).join(QLatin1Char(',')),
              QStringLiteral("Centered Over the Dock,Above the Clicked Icon"));
}

// Auto columns disable the rows picker and leave the stored rows as they were.
TEST_F(PopupSettingsViewTest, FixedColumnsEnableTheRowsPicker) {
    PopupSettingsView view;
    pick(view.columnsPicker(), count(3));
    // Reading back needs no settle(): a new value is visible before it has been flushed to the
    // storage.
    EXPECT_EQ(sharedDefaults().integer(keys::popupColumns), 3);
    EXPECT_TRUE(view.rowsPicker()->isEnabled());
    pick(view.rowsPicker(), count(4));
    EXPECT_EQ(sharedDefaults().integer(keys::popupMaxRows), 4);
    // Flushes 3 before 0 is chosen, so both column values reach the storage and the count for that
    // key is 2.
    settle();

    pick(view.columnsPicker(), count(0));
    settle();
    EXPECT_FALSE(view.rowsPicker()->isEnabled());
    EXPECT_EQ(sharedDefaults().integer(keys::popupMaxRows), 4);
    // The disabled picker goes on showing the stored 4 instead of falling back to "Auto".
    EXPECT_EQ(view.rowsPicker()->currentText(), QStringLiteral("4"));
    EXPECT_EQ(writesOf(keys::popupColumns), 2);
    EXPECT_EQ(writesOf(keys::popupMaxRows), 1);
}

// Values from an imported backup that no item carries show no choice and stay as they are.
TEST_F(PopupSettingsViewTest, StoredValuesNoItemCarriesAreNeverRewritten) {
    struct Case {
        qint64 columns;
        qint64 rows;
        // The columns values 1 and 9 lie just outside the offered 2 to 8. "DockIcon" differs from
        // the real tag "dockIcon" in one capital, so the match has to respect case.
        const char* anchor;
    } cases[] = {{1, 0, "DockIcon"}, {9, 7, "elsewhere"}, {-2, 3, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        sharedDefaults().set(keys::popupColumns, c.columns);
        sharedDefaults().set(keys::popupMaxRows, c.rows);
        sharedDefaults().set(keys::popupAnchor, c.anchor);
        settle();
        // Taken after the test's own writes are flushed, so any increase comes from the view.
        const int before = allWrites();
        PopupSettingsView view;
        view.show();
        settle();
        // An index of -1 means that no item is current, so the box shows no choice.
        EXPECT_EQ(view.columnsPicker()->currentIndex(), -1);
        EXPECT_EQ(view.anchorPicker()->currentIndex(), -1);
        // None of the cases has zero columns, so the rows picker stays enabled even for a number
        // that the columns picker does not offer.
        EXPECT_EQ(view.rowsPicker()->isEnabled(), c.columns != 0);
        EXPECT_EQ(allWrites(), before);
        EXPECT_EQ(sharedDefaults().integer(keys::popupColumns), c.columns);
        EXPECT_EQ(sharedDefaults().string(keys::popupAnchor), QString::fromLatin1(c.anchor));
    }
}

TEST_F(PopupSettingsViewTest, EachControlWritesItsKeyOncePerChange) {
    PopupSettingsView view;
    // Clicks the inner check box as a user would. Both toggles start checked by default, so one
    // click stores false.
    view.titlesToggle()->checkBox()->click();
    view.mostUsedToggle()->checkBox()->click();
    pick(view.anchorPicker(), QStringLiteral("dockIcon"));
    settle();
    EXPECT_EQ(sharedDefaults().object(keys::popupShowsTitles)->toBoolean(), false);
    EXPECT_EQ(sharedDefaults().object(keys::popupShowsMostUsed)->toBoolean(), false);
    EXPECT_EQ(sharedDefaults().string(keys::popupAnchor), QStringLiteral("dockIcon"));
    EXPECT_EQ(writesOf(keys::popupShowsTitles), 1);
    EXPECT_EQ(writesOf(keys::popupShowsMostUsed), 1);
    EXPECT_EQ(writesOf(keys::popupAnchor), 1);
    // Three writes in total, one for each control, so no other key was touched.
    EXPECT_EQ(allWrites(), 3);
}

TEST_F(PopupSettingsViewTest, ChangesMadeElsewhereShowAtTheNextNotice) {
    PopupSettingsView view;
    // The view already exists here and must pick these values up from the notice, not from its
    // construction.
    sharedDefaults().set(keys::popupColumns, 5);
    sharedDefaults().set(keys::popupShowsTitles, false);
    sharedDefaults().set(keys::popupAnchor, "dockIcon");
    settle();
    EXPECT_EQ(view.columnsPicker()->currentText(), QStringLiteral("5"));
    EXPECT_TRUE(view.rowsPicker()->isEnabled());
    EXPECT_FALSE(view.titlesToggle()->isChecked());
    EXPECT_EQ(view.anchorPicker()->currentText(), QStringLiteral("Above the Clicked Icon"));
    // The three writes are the test's own; a view that echoed a refreshed value back would raise
    // the count.
    EXPECT_EQ(allWrites(), 3);
}

}  // namespace
}  // namespace pellora
