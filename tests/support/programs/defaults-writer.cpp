// Sets KEY in the defaults suite DOMAIN COUNT times, to VALUE-1 ... VALUE-COUNT, each a separate
// write through the process's own user defaults (synchronized after each set). Nobody else writes
// KEY, so before each write the previous value must still be there: a write of another process that
// lost it is reported. Exit status: 0 done; 1 usage or a value was lost; 2 the suite cannot be
// opened; 3 a write failed.
#include "platform/UserDefaults.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    bool countOk = false;
    const int count = arguments.size() == 4 ? arguments.at(3).toInt(&countOk) : 0;
    if (!countOk || count < 1) {
        std::fputs("usage: defaults-writer DOMAIN KEY VALUE COUNT\n", stderr);
        return 1;
    }
    const QString& key = arguments.at(1);
    const QString& value = arguments.at(2);
    const auto suite = pellora::platform::UserDefaults::suite(arguments.at(0));
    if (!suite) {
        std::puts("cannot open the suite");
        return 2;
    }
    std::optional<QString> last;
    for (int i = 1; i <= count; ++i) {
        if (suite->string(key) != last) {
            std::printf("%s was lost before write %d\n", qPrintable(key), i);
            return 1;
        }
        last = QStringLiteral("%1-%2").arg(value).arg(i);
        suite->set(key, *last);
        if (!suite->synchronize()) {
            std::printf("write %d of %s failed\n", i, qPrintable(key));
            return 3;
        }
    }
    if (suite->string(key) != last) {
        std::printf("%s was lost after the last write\n", qPrintable(key));
        return 1;
    }
    return 0;
}
