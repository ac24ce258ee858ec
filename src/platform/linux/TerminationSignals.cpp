/*
 * Turns SIGTERM, SIGINT and SIGHUP into a Qt signal. Little is allowed inside a signal handler, so
 * it only writes the signal's number as one byte to a socket pair; the notifier on the other end
 * has readSignal() emit from the event loop.
 */
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace pellora::platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int writeEnd = -1;

void onSignal(int number) {
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] ssize_t ignored = ::write(writeEnd, &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) {
        return;
    }
    // Set before the handlers are installed, since a signal may arrive right after.
    writeEnd = fds_[0];
    notifier_ = new QSocketNotifier(fds_[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals) {
        ::sigaction(number, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals() {
    // Handlers go first, or one could write to a closed descriptor.
    for (int number : kSignals) {
        ::signal(number, SIG_DFL);
    }
    writeEnd = -1;
    for (int fd : fds_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void TerminationSignals::readSignal() {
    unsigned char byte = 0;
    // The socket does not block, so the loop ends once it is drained.
    while (::read(fds_[1], &byte, 1) == 1) {
        Q_EMIT terminationRequested(byte);
    }
}

}  // namespace pellora::platform
