#pragma once

// Turns SIGTERM, SIGINT and SIGHUP (logout, `kill`, Ctrl+C in a terminal) into a call on the
// Qt event loop, so the program ends through its normal shutdown: threads stopped, devices
// closed, the socket removed. The signal handler only writes a byte to a pipe (the one thing
// safe there); a socket notifier on the pipe's other end makes the call.

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace calvorn::app {

class TerminationWatch final : public QObject {
    Q_OBJECT
public:
    explicit TerminationWatch(std::function<void()> on_signal);
    ~TerminationWatch() override;
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

    // False when the pipe or the handlers could not be set up (the default action stays).
    bool IsWatching() const { return notifier_ != nullptr; }

private:
    void OnReadable();

    std::function<void()> on_signal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace calvorn::app
