#include "settings/PaneWidgets.h"

#include "settings/SettingsScene.h"
#include "support/QtPrinting.h"

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace pellora {
namespace {

QColor textOf(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

// Captions stay half as strong as the text around them when the theme turns dark and back, and
// when they are put into a dark window after they were made.
TEST(PaneWidgetsTest, SecondaryTextFollowsThePaletteAroundIt) {
    const QPalette dark = SettingsScene::palette(platform::ColorScheme::dark);
    const QPalette light = SettingsScene::palette(platform::ColorScheme::light);
    ASSERT_NE(dark.color(QPalette::WindowText), light.color(QPalette::WindowText));

    QWidget window;
    window.setPalette(light);
    auto* layout = new QVBoxLayout(&window);
    QLabel* caption = pane::secondaryLabel(QStringLiteral("caption"), pane::captionPoints, &window);
    layout->addWidget(caption);
    EXPECT_EQ(textOf(caption), pane::secondary(light));

    window.setPalette(dark);
    EXPECT_EQ(textOf(caption), pane::secondary(dark));
    EXPECT_EQ(caption->palette().color(QPalette::Window), dark.color(QPalette::Window));
    window.setPalette(light);
    EXPECT_EQ(textOf(caption), pane::secondary(light));

    window.setPalette(dark);
    QLabel* late = pane::secondaryLabel(QStringLiteral("later"), pane::captionPoints);
    layout->addWidget(late);
    EXPECT_EQ(textOf(late), pane::secondary(dark));
    EXPECT_EQ(late->textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace pellora
