/*
 * Feeds a table of Exec lines to DesktopLauncher::isWellFormedExec, one test per line, and
 * compares the verdict with the row.
 */
#include "platform/linux/DesktopLauncher.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

using platform::DesktopLauncher;

struct ExecCase {
    const char* exec;
    bool wellFormed;
};

// Prints the line itself as the test's parameter, where GoogleTest would otherwise show the bytes
// of the struct.
void PrintTo(const ExecCase& c, std::ostream* os) {
    *os << c.exec;
}

class ExecLines : public ::testing::TestWithParam<ExecCase> {};

TEST_P(ExecLines, KeepToTheQuotingRules) {
    EXPECT_EQ(DesktopLauncher::isWellFormedExec(QString::fromUtf8(GetParam().exec)),
              GetParam().wellFormed);
}

// The texts are C strings, so \\\" stands for a backslash and a quote in the line itself. A
// doubled percent sign is used up as a pair: in "100%%f" the f is plain text and no field code,
// which is why that line may have it inside quotes.
INSTANTIATE_TEST_SUITE_P(
    Table, ExecLines,
    ::testing::Values(ExecCase{"editor %F", true}, ExecCase{"editor --new-window %u", true},
                      ExecCase{"\"/opt/My App/bin/app\" %f", true},
                      ExecCase{"sh -c \"echo \\\"hi\\\" \\$HOME \\` \\\\\" %U", true},
                      ExecCase{"app --percent=100%%", true}, ExecCase{"app \"100%%\"", true},
                      ExecCase{"app %i %c %k", true},
                      // A file name expanded inside quotes could end them and add arguments.
                      ExecCase{"app \"%f\"", false}, ExecCase{"app \"--file=%U\"", false},
                      ExecCase{"app \"%k\"", false}, ExecCase{"app \"unclosed %f", false},
                      // GIO splits the expanded line by the shell's rules, single quotes too.
                      ExecCase{"app '%f'", false}, ExecCase{"sh -c 'viewer --open %U'", false},
                      ExecCase{"app \\%f", false}, ExecCase{"app 'unclosed", false},
                      ExecCase{"app 'a \"quoted\" word' %f", true},
                      ExecCase{"app \"100%%f\" %f", true}, ExecCase{"app \"ends in \\", false},
                      ExecCase{"", false}, ExecCase{"   ", false}));

}  // namespace
}  // namespace pellora
