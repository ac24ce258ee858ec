#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace pellora::platform {

// Turns SIGTERM, SIGINT and SIGHUP into an orderly quit of the event loop, so the program ends
// the same way as through its own Quit command.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    int fds_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace pellora::platform
