/*
 * A child process is driven over its pipes, and its output mixes answers to commands with notes
 * that may come at any moment. Both readers go through nextLine and share notes_, so a note read
 * during ask is still there for a later waitFor.
 */
#include "support/TrayHost.h"

#include "support/InstalledApplications.h"
#include "support/Waiting.h"

namespace pellora::test {

TrayHost::TrayHost() {
    process_.start(testProgram(QStringLiteral("tray-host")), {});
    ready_ = nextLine() == QLatin1String("ready");
}

TrayHost::~TrayHost() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

std::optional<QString> TrayHost::waitFor(const QString& prefix, int patienceMs) {
    // Kept notes are searched oldest first, and a match is removed, so it satisfies one call only.
    // The patience applies to each line read, not to the whole wait.
    for (;;) {
        for (qsizetype i = 0; i < notes_.size(); ++i) {
            if (notes_[i].startsWith(prefix)) {
                return notes_.takeAt(i);
            }
        }
        const QString line = nextLine(patienceMs);
        if (line.isNull()) {
            return std::nullopt;
        }
        notes_.append(line);
    }
}

QStringList TrayHost::ask(const QString& command) {
    process_.write(command.toUtf8() + '\n');
    QStringList answer;
    for (QString line = nextLine(); !line.isNull() && line != QLatin1String("end");
         line = nextLine()) {
        if (line.startsWith(QLatin1String("registered ")) ||
            line.startsWith(QLatin1String("unregistered "))) {
            notes_.append(line);
        } else {
            answer.append(line);
        }
    }
    return answer;
}

QString TrayHost::nextLine(int patienceMs) {
    // An exited process ends the wait early, but a full line it left behind is still returned.
    if (!waitUntil(
            [&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; },
            patienceMs) ||
        !process_.canReadLine()) {
        return {};
    }
    return QString::fromUtf8(process_.readLine()).chopped(1);
}

}  // namespace pellora::test
