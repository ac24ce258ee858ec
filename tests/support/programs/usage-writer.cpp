// The usage tracker of this process, over the folders its environment names.
//   usage-writer FIRST SECOND COUNT   prints "ready", then tells the tracker of a launch of FIRST
//                                     and COUNT launches of SECOND, all in one session, saving
//                                     after each one
// Exit status: 0 done; 1 usage; 3 a save did not land.
#include "platform/RunningApplication.h"
#include "shell/UsageTracker.h"

#include <QCoreApplication>

#include <unistd.h>
#include <cstdio>

namespace {

// An instance the way a launch notice hands it over; nothing is ever asked of it but its
// identifier.
class AnnouncedApplication : public pellora::platform::RunningApplication {
public:
    explicit AnnouncedApplication(QString identifier) : identifier_(std::move(identifier)) {}

    std::optional<QString> bundleIdentifier() const override { return identifier_; }
    pid_t processIdentifier() const override { return ::getpid(); }
    bool isHidden() const override { return false; }
    bool isActive() const override { return false; }
    bool hide() override { return false; }
    bool unhide() override { return false; }
    bool activate(Activation) override { return false; }
    bool terminate() override { return false; }
    bool forceTerminate() override { return false; }
    void reopen() override {}

private:
    QString identifier_;
};

}  // namespace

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
    const auto first = std::make_shared<AnnouncedApplication>(arguments.at(0));
    const auto second = std::make_shared<AnnouncedApplication>(arguments.at(1));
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
