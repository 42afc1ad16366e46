/*
 * Turns a signal into an ordinary call on the main loop: onSignal writes a byte to a non-blocking
 * pipe, the notifier wakes readSignals, and that calls quit_. writeEnd is the handler's link to
 * the pipe, so it is set before the handlers are installed and cleared after they are removed.
 */
#include "platform/process/QuitSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <QSocketNotifier>

#include <cerrno>
#include <utility>

namespace kestro {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The pipe's writing end, for the handler.
volatile sig_atomic_t writeEnd = -1;

void onSignal(int number) {
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = static_cast<char>(number);
    // A full pipe has quits enough in it already.
    if (writeEnd >= 0) (void)!::write(writeEnd, &byte, 1);
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void(int)> quit) : quit_(std::move(quit)) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    writeEnd = pipe_[1];
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals) ::sigaction(number, &action, nullptr);
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readSignals(); });
}

QuitSignals::~QuitSignals() {
    for (int number : kSignals) ::signal(number, SIG_DFL);
    writeEnd = -1;
    for (int fd : pipe_)
        if (fd >= 0) ::close(fd);
}

// Empties the pipe, so signals that came close together make one call: SIGINT (2) then SIGTERM
// (15) gives quit_(15).
void QuitSignals::readSignals() {
    char bytes[16];
    ssize_t n = 0;
    int last = 0;
    while ((n = ::read(pipe_[0], bytes, sizeof bytes)) > 0) last = bytes[n - 1];
    if (last != 0 && quit_) quit_(last);
}

}  // namespace kestro
