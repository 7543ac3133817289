/*
 * Sets up a self-pipe for TerminationWatch. The constructor makes a non-blocking pipe, watches its
 * read end with a QSocketNotifier, and installs one handler for all three signals that writes a
 * byte. The notifier's activation drains the pipe and calls the callback on the Qt loop. The
 * destructor restores default actions before closing the pipe.
 */
#include "app/termination_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/trace.h"

namespace calvorn::app {
namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe the handler writes to; one watch per process.
int g_pipe[2] = {-1, -1};

extern "C" void OnTerminationSignal(int) {
    // The write may change errno, so the interrupted code gets its own value back.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

TerminationWatch::TerminationWatch(std::function<void()> on_signal)
    : on_signal_(std::move(on_signal)) {
    // A second watch finds the pipe already open and gives up, leaving its notifier null.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        platform::Trace("cannot watch for termination signals");
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { OnReadable(); });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by one of these signals are restarted rather than failing.
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

TerminationWatch::~TerminationWatch() {
    if (!notifier_) {
        return;
    }
    // Default actions return before the pipe closes, so a late signal never writes to a closed
    // descriptor.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) {
        ::sigaction(signal, &action, nullptr);
    }
    notifier_.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TerminationWatch::OnReadable() {
    char bytes[16];
    // Several signals before one activation leave several bytes; all are drained, and the callback
    // runs once.
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    platform::Trace("termination signal: shutting down");
    if (on_signal_) {
        on_signal_();
    }
}

}  // namespace calvorn::app
