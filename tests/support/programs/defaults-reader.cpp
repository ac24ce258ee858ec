// Prints the text stored under KEY in the defaults suite DOMAIN, as this process reads it, or
// "(none)". Exit status: 0 done; 1 usage; 2 the suite cannot be opened.
#include "platform/UserDefaults.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() != 2) {
        std::fputs("usage: defaults-reader DOMAIN KEY\n", stderr);
        return 1;
    }
    const auto suite = pellora::platform::UserDefaults::suite(arguments.at(0));
    if (!suite) {
        std::puts("cannot open the suite");
        return 2;
    }
    const std::optional<QString> value = suite->string(arguments.at(1));
    std::printf("%s\n", value ? qPrintable(*value) : "(none)");
    return 0;
}
