#include "settings/SettingsScene.h"

#include "fakes/FakeDispatch.h"
#include "fakes/FakeSystemAppearance.h"
#include "platform/SystemAppearance.h"
#include "settings/PaneFixture.h"
#include "shell/SettingsWindow.h"
#include "store/ThemeManager.h"
#include "support/QtPrinting.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPointer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace pellora {
namespace {

class SettingsSceneTest : public test::PaneTest {
protected:
    SettingsSceneTest() {
        // The services own the fake; `appearance` only points at it, so a test can change the
        // desktop's scheme later.
        appearance =
            &static_cast<test::FakeSystemAppearance&>(services.install<platform::SystemAppearance>(
                std::make_unique<test::FakeSystemAppearance>()));
        SettingsScene::install([this](QWidget* window) {
            ++made;
            auto* content = new QWidget(window);
            auto* layout = new QVBoxLayout(content);
            combo = new QComboBox(content);
            combo->addItems({QStringLiteral("One"), QStringLiteral("Two")});
            layout->addWidget(combo);
            return content;
        });
        ThemeManager::shared();
    }

    static QColor windowColour(const QWidget* widget) {
        return widget->palette().color(QPalette::Window);
    }

    test::FakeSystemAppearance* appearance = nullptr;
    QPointer<QComboBox> combo;
    int made = 0;
};

TEST_F(SettingsSceneTest, OneWindowAt680By640MadeAgainAfterClosing) {
    QPointer<QWidget> first = SettingsWindowRegistry::shared().showOrRaise();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(680, 640));
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(SettingsWindowRegistry::shared().showOrRaise(), first.data());
    EXPECT_EQ(made, 1);

    // An odd size, so that 680 by 640 on the second window shows the old size was not carried
    // over.
    first->resize(500, 500);
    first->close();
    // Closing only queues the deletion, and no event loop runs here to carry it out. Without this
    // line `first` would still point at the old window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    QWidget* second = SettingsWindowRegistry::shared().showOrRaise();
    EXPECT_EQ(second->size(), QSize(680, 640));
    EXPECT_EQ(made, 2);
    delete second;
}

// The theme preference turns the open window and its pop-ups dark on the next notice; "system"
// follows the desktop.
TEST_F(SettingsSceneTest, TheWindowFollowsTheTheme) {
    const QColor light = windowColour(SettingsWindowRegistry::shared().showOrRaise());
    QWidget* window = SettingsWindowRegistry::shared().window();
    const QColor dark = SettingsScene::palette(platform::ColorScheme::dark).color(QPalette::Window);
    // If both schemes had the same colour, the comparisons below would pass without any change of
    // theme.
    ASSERT_NE(light, dark);
    EXPECT_LT(dark.lightness(), 80);

    sharedDefaults().set(keys::panelTheme, "dark");
    settle();
    EXPECT_EQ(windowColour(window), dark);
    combo->showPopup();
    // The combo box's list opens in a top-level window of its own, so its palette is checked
    // separately.
    EXPECT_EQ(windowColour(combo->view()->window()), dark);
    combo->hidePopup();

    sharedDefaults().set(keys::panelTheme, "system");
    settle();
    EXPECT_EQ(windowColour(window), light);
    appearance->setColorScheme(platform::ColorScheme::dark);
    settle();
    EXPECT_EQ(windowColour(window), dark);
    delete window;
}

}  // namespace
}  // namespace pellora
