// Turns SIGINT, SIGTERM and SIGHUP into an orderly quit of the Qt event loop,
// so that a logout or Ctrl+C still flushes the preferences. Main thread only;
// one instance at a time. The previous handlers come back when it is destroyed.
#pragma once

#include <QObject>

#include <csignal>
#include <memory>

class QSocketNotifier;

namespace selvarin::app {

class QuitSignals final : public QObject {
public:
    // Installs the handlers; each signal received calls QCoreApplication::quit().
    QuitSignals();
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    void drain();

    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction previous_[3] {};
};

}  // namespace selvarin::app
