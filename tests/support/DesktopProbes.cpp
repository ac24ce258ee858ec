/*
 * Runs command line tools and turns their output into values a test can compare. Every probe goes
 * through runToEnd(), and those that parse text give an empty result when it reports failure.
 */
#include "support/DesktopProbes.h"

#include "support/InstalledApplications.h"
#include "support/Waiting.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

namespace pellora::test {

std::optional<QString> runToEnd(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; })) {
        // Reached when the wait runs out. The process is killed and waited for, so that the
        // QProcess is not destroyed while its program still runs.
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList visibleWindows(const QStringList& arguments) {
    const std::optional<QString> found = runToEnd(
        QStringLiteral("xdotool"),
        QStringList{QStringLiteral("search"), QStringLiteral("--onlyvisible")} + arguments);
    // Skipping empty parts drops the piece after the final newline. A failed search and one
    // without output both give an empty list.
    return found ? found->split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
}

std::optional<QRect> windowGeometry(const QStringList& window) {
    const std::optional<QString> info = runToEnd(QStringLiteral("xwininfo"), window);
    if (!info) {
        return std::nullopt;
    }
    const auto value = [&](const char* label) {
        // The optional minus covers windows that start left of or above the screen. A label that
        // is not found captures nothing and reads as 0.
        const QRegularExpression pattern(QStringLiteral("%1:\\s+(-?\\d+)").arg(label));
        return pattern.match(*info).captured(1).toInt();
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                 value("Height"));
}

bool grabScreen(const QString& name) {
    QDir().mkpath(QStringLiteral(PELLORA_SCREENSHOTS_DIR));
    return runToEnd(testProgram(QStringLiteral("screen-grab")),
                    {QStringLiteral(PELLORA_SCREENSHOTS_DIR "/") + name})
        .has_value();
}

}  // namespace pellora::test
