// Prints what the running process knows of its own bundle: "<identifier or -> <agent|main>".
#include "platform/Bundle.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto identifier = pellora::platform::Bundle::main().bundleIdentifier();
    std::printf("%s %s\n", identifier ? qPrintable(*identifier) : "-",
                pellora::platform::isAgentProcess() ? "agent" : "main");
    return 0;
}
