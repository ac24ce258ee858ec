/*
 * Checks that a kernel release string becomes a version of three numbers, with zeros for whatever
 * is missing or unreadable.
 */
#include "platform/UpdateEngine.h"

#include "support/QtPrinting.h"

#include <gtest/gtest.h>

namespace pellora::platform {
namespace {

TEST(UpdateEngineTest, theSystemVersionIsTheKernelsFirstThreeNumbers) {
    struct Case {
        const char* kernel;
        const char* version;
    };
    // In "6..1" the empty second part ends the reading, so the 1 after it is not taken.
    const Case cases[] = {
        {"6.1.0-18-amd64", "6.1.0"},  {"5.15", "5.15.0"},   {"6", "6.0.0"}, {"4.19.0.1", "4.19.0"},
        {"6.8-rc2", "6.8.0"},         {"06.01.3", "6.1.3"}, {"", "0.0.0"},  {"unknown", "0.0.0"},
        {"99999999999.1.2", "0.0.0"}, {"6..1", "6.0.0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kernel);
        EXPECT_EQ(systemVersionText(QString::fromLatin1(c.kernel)), QLatin1String(c.version));
    }
    EXPECT_EQ(systemVersionText().count(QLatin1Char('.')), 2);
}

}  // namespace
}  // namespace pellora::platform
