#pragma once
// A reader's output watched by the event loop: a socket notifier on POSIX, an event notifier on
// Windows. One implementation per platform.

#include <cstdint>
#include <functional>
#include <memory>

namespace nuvro {

class TReaderOutputNotifier {
public:
    // Calls onReady from the event loop whenever handle (TOutputWatch::Handle) tells of output,
    // until Stop.
    TReaderOutputNotifier(std::intptr_t handle, std::function<void()> onReady);
    ~TReaderOutputNotifier();
    TReaderOutputNotifier(const TReaderOutputNotifier&) = delete;
    TReaderOutputNotifier& operator=(const TReaderOutputNotifier&) = delete;

    // No more calls, and the handle is no longer watched: it may be closed after this. Safe
    // within onReady, where the notifier must not be destroyed yet.
    void Stop();

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

} // namespace nuvro
