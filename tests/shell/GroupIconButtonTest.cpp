/*
 * Tests the button that shows a group's Dock picture and, for the emoji style, opens the emoji
 * picker. The fixture puts a fake workspace, a fake dispatch queue and an icon provider into the
 * service context, so grid pictures are made of known flat colours and a background load waits
 * until a test runs it. The tests build a draft group, hand it to the button, and read back its
 * mode, tooltip, rendered bytes or grabbed pixels. A changed draft goes in through setGroup; a
 * picked emoji comes out through the fixture's binding.
 */
#include "shell/GroupIconButton.h"

#include "fakes/FakeDispatch.h"
#include "fakes/FakeWorkspace.h"
#include "shell/EmojiPickerView.h"
#include "shell/GroupIconProvider.h"
#include "shell/IconProvider.h"
#include "shell/Popover.h"
#include "support/QtPrinting.h"
#include "support/TestContext.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

namespace pellora {
namespace {

const QRgb kRed = qRgb(220, 20, 20);
const QRgb kGreen = qRgb(20, 160, 20);
const QRgb kBlue = qRgb(30, 144, 255);
const QRgb kOrange = qRgb(255, 140, 0);

// Format and size are compared first and && stops at a mismatch, so memcmp reads only as many
// bytes as both images hold.
bool sameBytes(const QImage& a, const QImage& b) {
    return a.format() == b.format() && a.size() == b.size() &&
           std::memcmp(a.constBits(), b.constBits(), static_cast<size_t>(a.sizeInBytes())) == 0;
}

// Each string fills both fields of its AppItem, and the order of the list is the order of the
// cells in the grid.
AppGroup group(GroupIconStyle style, std::initializer_list<const char*> ids) {
    QList<AppItem> apps;
    for (const char* id : ids) {
        apps.append({QString::fromLatin1(id), QString::fromLatin1(id)});
    }
    AppGroup g = AppGroup::created(QStringLiteral("Editing"), QStringLiteral("🎯"), apps);
    g.iconStyle = style;
    // The same colour as kBlue, so tests can find the square's fill by that constant.
    g.iconColor = QStringLiteral("#1E90FF");
    return g;
}

// Two applications with cached flat icons, and one installed whose icon is not loaded yet.
class GroupIconButtonTest : public test::ContextTest {
protected:
    GroupIconButtonTest() {
        auto fakeWorkspace = std::make_unique<test::FakeWorkspace>();
        // The raw pointer is taken before the unique_ptr moves into the context, because the local
        // one is empty afterwards.
        workspace = fakeWorkspace.get();
        services.install<platform::Workspace>(std::move(fakeWorkspace));
        auto fakeDispatch = std::make_unique<test::FakeDispatch>();
        dispatch = fakeDispatch.get();
        services.install<platform::Dispatch>(std::move(fakeDispatch));
        // Built from the two fakes, so both must exist before this line.
        icons = &services.install<IconProvider>(std::make_unique<IconProvider>(
            *workspace, *dispatch, IconTheme(QStringLiteral("None"), {})));
        for (const auto& [id, colour] :
             {std::pair{"com.example.red", kRed}, std::pair{"com.example.green", kGreen}}) {
            QImage icon(64, 64, QImage::Format_ARGB32);
            icon.fill(colour);
            icons->setIcon(icon, QString::fromLatin1(id));
        }
        // Orange gets no setIcon call: its picture exists only as a PNG known to the fake
        // workspace, so showing it takes a load. The save is checked here, as a missing file would
        // otherwise turn up later as a wrong pixel.
        const QString file = home.root() + QStringLiteral("/orange.png");
        QImage orange(64, 64, QImage::Format_ARGB32);
        orange.fill(kOrange);
        EXPECT_TRUE(orange.save(file, "PNG"));
        workspace->install(QStringLiteral("com.example.orange"),
                           QUrl(QStringLiteral("file:///orange")), {file, {}});
    }

    // Both lambdas hold the fixture's this pointer, so a button using the binding must not outlive
    // the fixture. Buttons declared in a test body are destroyed before it.
    Binding<QString> emojiBinding() {
        return {[this] { return emoji; }, [this](const QString& v) { emoji = v; }};
    }

    test::FakeWorkspace* workspace;
    test::FakeDispatch* dispatch;
    IconProvider* icons;
    QString emoji = QStringLiteral("🎯");
};

TEST_F(GroupIconButtonTest, TheStyleDecidesPictureAndButton) {
    const struct {
        const char* what;
        AppGroup group;
        GroupIconButton::Mode mode;
        bool grid;
    } cases[] = {
        {"emoji style", group(GroupIconStyle::emoji, {}), GroupIconButton::Mode::picker, false},
        {"emoji style with applications", group(GroupIconStyle::emoji, {"com.example.red"}),
         GroupIconButton::Mode::picker, false},
        {"grid style without applications", group(GroupIconStyle::grid, {}),
         GroupIconButton::Mode::pictureOnly, false},
        {"grid style", group(GroupIconStyle::grid, {"com.example.red", "com.example.green"}),
         GroupIconButton::Mode::pictureOnly, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GroupIconButton::mode(c.group), c.mode);
        EXPECT_EQ(GroupIconButton::previewIsGrid(c.group), c.grid);
        GroupIconButton button(c.group, emojiBinding());
        EXPECT_EQ(button.size(), QSize(56, 56));
        EXPECT_EQ(button.toolTip(),
                  c.mode == GroupIconButton::Mode::picker
                      ? QStringLiteral("Change the emoji")
                      : QStringLiteral("Switch the Dock icon to Emoji to change the emoji"));
        // The widget is 56 wide but its preview is rendered at 128. The grid flag picks the
        // renderer to compare with, so a grid group without applications is held to the emoji
        // tile.
        const QImage expected = c.grid ? GroupIconProvider::renderGridIcon(c.group, 128)
                                       : GroupIconProvider::renderEmojiIcon(c.group, 128);
        EXPECT_TRUE(sameBytes(button.renderPreview(), expected));
    }
}

// Drawn afresh on every paint, never from the tile cache, so every draft change shows at once.
TEST_F(GroupIconButtonTest, ThePreviewFollowsTheDraftAndLeavesTheCacheAlone) {
    AppGroup draft = group(GroupIconStyle::grid, {"com.example.red", "com.example.green"});
    GroupIconProvider& tiles = GroupIconProvider::shared();
    GroupIconButton button(draft, emojiBinding());
    // The square's middle, between the cells, shows the group's colour.
    EXPECT_EQ(button.grab().toImage().pixel(28, 28), kBlue);
    // Scaling the 128 tile's geometry by 56/128, cell 0 runs from about 11.9 to 26.4 and cell 1
    // starts at about 29.6. So (18, 18) lies in cell 0 and (28, 28) in the gap.
    EXPECT_EQ(button.grab().toImage().pixel(18, 18), kRed);

    draft.iconColor = QStringLiteral("#FF8C00");
    // After the swap green comes first, so the pixel in cell 0 must turn from red to green.
    draft.apps.swapItemsAt(0, 1);
    button.setGroup(draft);
    const QImage painted = button.grab().toImage();
    EXPECT_EQ(painted.pixel(28, 28), kOrange);
    EXPECT_EQ(painted.pixel(18, 18), kGreen);
    EXPECT_FALSE(tiles.cachedImage(draft.id));
    QDir().mkpath(QStringLiteral(PELLORA_SCREENSHOTS_DIR));
    painted.save(QStringLiteral(PELLORA_SCREENSHOTS_DIR "/group-icon-button-grid.png"));
}

TEST_F(GroupIconButtonTest, IconsNotLoadedYetLoadOffTheMainThreadThenShow) {
    GroupIconButton button(group(GroupIconStyle::grid, {"com.example.red", "com.example.orange"}),
                           emojiBinding());
    // Two renders need the same missing icon, yet one job is queued: a load already waiting is not
    // requested again. The lookup count of 0 shows that drawing itself does not ask the workspace.
    button.renderPreview();
    button.renderPreview();
    EXPECT_EQ(workspace->lookupCount(QStringLiteral("com.example.orange")), 0);
    EXPECT_EQ(dispatch->pendingGlobalWork(), 1);
    // The point (37, 18) lies in cell 1, the second application's place, which must not be orange
    // before the load has run.
    EXPECT_NE(button.grab().toImage().pixel(37, 18), kOrange);

    dispatch->runGlobalWork();
    EXPECT_EQ(workspace->lookupCount(QStringLiteral("com.example.orange")), 1);
    EXPECT_EQ(button.grab().toImage().pixel(37, 18), kOrange);
    // The repaint finds the icon in place and queues no further load.
    EXPECT_EQ(dispatch->pendingGlobalWork(), 0);
}

TEST_F(GroupIconButtonTest, OnlyTheEmojiStyleOpensThePicker) {
    AppGroup draft = group(GroupIconStyle::grid, {});
    GroupIconButton button(draft, emojiBinding());
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(button.showPicker());
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);

    // The same button becomes one when the draft's style changes.
    draft.iconStyle = GroupIconStyle::emoji;
    button.setGroup(draft);
    EXPECT_EQ(button.toolTip(), QStringLiteral("Change the emoji"));
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_TRUE(button.showPicker());
    // ASSERT rather than EXPECT guards the picker and the view, because the lines after them
    // dereference the pointers.
    auto* view = button.picker()->findChild<EmojiPickerView*>();
    ASSERT_TRUE(view);
    view->pick(QStringLiteral("🧠"));
    EXPECT_EQ(emoji, QStringLiteral("🧠"));
    EXPECT_FALSE(button.showPicker());
    // The binding is all it writes: the group it shows comes from its owner.
    EXPECT_EQ(button.group().emoji, QStringLiteral("🎯"));

    // Back to the grid while the picker is open: it closes.
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_TRUE(button.showPicker());
    draft.iconStyle = GroupIconStyle::grid;
    button.setGroup(draft);
    EXPECT_FALSE(button.showPicker());
}

}  // namespace
}  // namespace pellora
