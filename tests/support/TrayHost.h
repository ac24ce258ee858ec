#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace pellora::test {

// The test program tray-host: a StatusNotifierWatcher and host on the private session bus,
// asked over its standard input. It runs before any tray item is made, as a panel would.
class TrayHost {
public:
    TrayHost();
    ~TrayHost();

    bool isReady() const { return ready_; }

    // Waits for the host to print a line beginning with `prefix`, skipping other notes.
    std::optional<QString> waitFor(const QString& prefix, int patienceMs = 30000);

    // The host's answer to one command: its lines up to "end". Notes of items coming and going
    // are kept for waitFor.
    QStringList ask(const QString& command);

private:
    // The next line, read while the event loop turns (the item answers the host's calls from
    // it); a null text when none came.
    QString nextLine(int patienceMs = 30000);

    QProcess process_;
    bool ready_ = false;
    QStringList notes_;
};

}  // namespace pellora::test
