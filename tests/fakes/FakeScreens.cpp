/*
 * Keeps the screens in Qt's coordinates and converts them anew on each query, so a changed layout
 * needs no cached results refreshed.
 */
#include "fakes/FakeScreens.h"

namespace pellora::test {

void FakeScreens::setQtScreens(std::vector<QtScreen> screens) {
    screens_ = std::move(screens);
    Q_EMIT changed();
}

std::vector<platform::Screens::Screen> FakeScreens::screens() {
    const platform::ScreenCoordinates convert = coordinates();
    std::vector<Screen> result;
    for (const QtScreen& screen : screens_) {
        result.push_back(Screen{screen.name, convert.fromQt(QRectF(screen.geometry)),
                                convert.fromQt(QRectF(screen.visibleGeometry))});
    }
    return result;
}

std::optional<platform::Screens::Screen> FakeScreens::mainScreen() {
    const std::vector<Screen> all = screens();
    // An unset or departed name matches no screen here and falls through to the base class's
    // choice.
    for (const Screen& screen : all) {
        if (screen.name == mainName_) {
            return screen;
        }
    }
    return Screens::mainScreen();
}

// The first screen's geometry anchors the conversion for all screens, so their order matters.
platform::ScreenCoordinates FakeScreens::coordinates() {
    return screens_.empty() ? platform::ScreenCoordinates()
                            : platform::ScreenCoordinates(screens_.front().geometry);
}

}  // namespace pellora::test
