#include <QApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// One QApplication for the whole test program. Offscreen unless the caller chose a platform,
// so listing the tests works without any display.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
