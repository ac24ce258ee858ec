#pragma once

#include "support/Waiting.h"

#include <QProcess>
#include <QStringList>

namespace pellora::test {

// Runs xdotool to its end while the event loop keeps turning (the windows it acts on may be this
// process's own). Whether it ran and succeeded.
inline bool xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; })) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace pellora::test
