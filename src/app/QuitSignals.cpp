/*
 * Carries a signal out of its handler through a pipe: onSignal writes one byte, the notifier sees
 * the read end become readable on the event loop, and drain() empties the pipe and quits. Qt may
 * not be called inside a signal handler, so quitting waits for the loop.
 */
#include "app/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace selvarin::app {
namespace {

constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
// Global because a signal handler receives no object; a second instance would overwrite it.
int writeEnd = -1;

void onSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // Async-signal-safe; a full pipe already holds a pending quit.
    [[maybe_unused]] const ssize_t ignored = ::write(writeEnd, &byte, 1);
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals() {
    // Non-blocking at both ends: a full pipe cannot stall the handler, and drain()'s read loop
    // ends once the pipe is empty.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Without the pipe the default handlers stay: the program still ends on a signal.
        std::perror("Selvarin: pipe2");
        return;
    }
    writeEnd = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { drain(); });
    for (int i = 0; i < 3; ++i) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(kSignals[i], &action, &previous_[i]);
    }
}

QuitSignals::~QuitSignals() {
    if (pipe_[0] < 0) return;
    // The old handlers go back first, so that onSignal is no longer installed when the descriptors
    // close.
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
    notifier_.reset();
    writeEnd = -1;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void QuitSignals::drain() {
    unsigned char buffer[64];
    while (::read(pipe_[0], buffer, sizeof buffer) > 0) {
    }
    QCoreApplication::quit();
}

}  // namespace selvarin::app
