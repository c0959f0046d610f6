/*
 * Turns SIGTERM and SIGINT into a callback run by Qt's event loop. The signal handler writes one
 * byte into a pipe, and the notifier that Watch puts on the read end drains it and calls back. A
 * byte written before Watch stays in the pipe until the notifier finds it.
 */
#include "termination_requests.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace nuvro {

namespace {

// The write end of the self-pipe: a signal handler can reach nothing else. Set once, before
// the handlers are installed.
int signalPipeWrite = -1;

extern "C" void NoteTermination(int signalNumber) {
    // write may change errno, and the code the signal interrupted may be about to read it.
    const int savedErrno = errno;
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const auto written = write(signalPipeWrite, &byte, 1);
    errno = savedErrno;
}

} // namespace

struct TTerminationRequests::TState {
    int Read = -1;
    int Write = -1;
    struct sigaction OldTerm {};
    struct sigaction OldInt {};
    std::unique_ptr<QSocketNotifier> Notifier;
};

TTerminationRequests::TTerminationRequests() : state_(std::make_unique<TState>()) {
    int ends[2];
    // Non-blocking, so that a full pipe cannot hang the handler and the drain loop in Watch ends
    // once the pipe is empty. If this fails, both signals keep their former handling.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    state_->Read = ends[0];
    state_->Write = ends[1];
    signalPipeWrite = ends[1];
    struct sigaction action {};
    action.sa_handler = NoteTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &state_->OldTerm);
    sigaction(SIGINT, &action, &state_->OldInt);
}

TTerminationRequests::~TTerminationRequests() {
    if (state_->Write < 0) {
        return;
    }
    // The former handling returns before the pipe is closed, and the notifier goes before the
    // descriptor it watches.
    sigaction(SIGTERM, &state_->OldTerm, nullptr);
    sigaction(SIGINT, &state_->OldInt, nullptr);
    state_->Notifier.reset();
    signalPipeWrite = -1;
    close(state_->Read);
    close(state_->Write);
}

void TTerminationRequests::Watch(std::function<void()> onRequest) {
    if (state_->Read < 0) {
        return;
    }
    state_->Notifier = std::make_unique<QSocketNotifier>(state_->Read, QSocketNotifier::Read);
    QObject::connect(state_->Notifier.get(), &QSocketNotifier::activated,
                     [this, onRequest = std::move(onRequest)] {
                         char bytes[16];
                         // Signals that pile up before the event loop gets here are drained
                         // together and give one call.
                         while (read(state_->Read, bytes, sizeof bytes) > 0) {
                         }
                         requested_ = true;
                         onRequest();
                     });
}

} // namespace nuvro
