// The usage tracker of this process, over the folders its environment names.
//   usage-writer FIRST SECOND COUNT   prints "ready", then tells the tracker of a launch of FIRST
//                                     and COUNT launches of SECOND, all in one session, saving
//                                     after each one
// Exit status: 0 done; 1 usage; 3 a save did not land.
#include "fakes/FakeRunningApplication.h"
#include "shell/UsageTracker.h"

#include <QCoreApplication>

#include <unistd.h>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    bool countOk = false;
    const int count = arguments.size() == 3 ? arguments.at(2).toInt(&countOk) : 0;
    if (!countOk || count < 1) {
        std::fputs("usage: usage-writer FIRST SECOND COUNT\n", stderr);
        return 1;
    }
    pellora::UsageTracker& tracker = pellora::UsageTracker::shared();
    const auto first =
        std::make_shared<pellora::test::FakeRunningApplication>(arguments.at(0), ::getpid());
    const auto second =
        std::make_shared<pellora::test::FakeRunningApplication>(arguments.at(1), ::getpid());
    std::puts("ready");
    std::fflush(stdout);
    tracker.handleAppLaunch(first);
    if (!tracker.synchronize()) {
        return 3;
    }
    for (int i = 0; i < count; ++i) {
        tracker.handleAppLaunch(second);
        if (!tracker.synchronize()) {
            return 3;
        }
    }
    return 0;
}
