#include "reader_end_request.h"

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace nuvro {

namespace {

std::atomic<bool> endRequested = false;

sigset_t EndRequestSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

void HoldEndRequests() {
    const sigset_t signals = EndRequestSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A launcher that has gone leaves the answer of the read under way nobody to take it: the
    // write fails, and the reader ends as after any failed answer, instead of dying of SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
}

void WatchForEndRequest() {
    try {
        // Detached: it holds nothing to release, and it ends the process or ends with it.
        std::thread([] {
            const sigset_t signals = EndRequestSignals();
            int signal = 0;
            while (sigwait(&signals, &signal) != 0) {
            }
            endRequested = true;
            // The launcher's link is a socket: a read waiting on it ends at once, as at the end
            // of the input; what was already sent is still read, and EndRequested stops it.
            shutdown(STDIN_FILENO, SHUT_RD);
            std::this_thread::sleep_for(EndRequestBound);
            _exit(EndedAtTheBoundExitCode);
        }).detach();
    } catch (const std::system_error&) {
    }
}

bool EndRequested() {
    return endRequested;
}

} // namespace nuvro
