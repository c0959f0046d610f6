#pragma once
// The requests to end the program that come from outside it (SIGTERM and SIGINT on POSIX),
// turned into a call on the window's thread. One implementation per platform.

#include <functional>
#include <memory>

namespace nuvro {

class TTerminationRequests {
public:
    // Starts taking the requests at once; one that comes before Watch waits for it.
    TTerminationRequests();
    ~TTerminationRequests();
    TTerminationRequests(const TTerminationRequests&) = delete;
    TTerminationRequests& operator=(const TTerminationRequests&) = delete;

    // Calls onRequest on the window's thread for each request, from the event loop. Needs the
    // application object.
    void Watch(std::function<void()> onRequest);

    // True once a request has been seen by the event loop.
    bool Requested() const { return requested_; }

private:
    struct TState;
    std::unique_ptr<TState> state_;
    bool requested_ = false;
};

} // namespace nuvro
