#include "attach_route_choice.h"

#include "database_error.h"

#include <algorithm>
#include <thread>

namespace nuvro {

namespace {

using Clock = std::chrono::steady_clock;

// The first pause and the longest: a reader of another launcher is done with a file within a
// few of the first, and the longest keeps a program that holds the file for good from being
// asked more than a few times a second.
constexpr std::chrono::milliseconds FirstPause(10);
constexpr std::chrono::milliseconds LongestPause(320);

TEmpresa ReadThroughServer(const TRoutedRead& read, const EAttachRefused& engineRefusal) {
    try {
        return read(TAttachRoute::LocalServer);
    } catch (const EAttachRefused&) {
        // No server answered and the engine refused again, or the server could not open the
        // file either: the engine's account of the file is the one to give.
        throw engineRefusal;
    }
}

} // namespace

TEmpresa ReadByRoute(TAttachRoute route, const std::function<TEmpresa(TAttachRoute route)>& read) {
    if (route != TAttachRoute::LocalServer) {
        return read(route);
    }
    try {
        return read(route);
    } catch (const ENoServerAnswered&) {
        // No server on this machine: the engine's own account of the file.
        return read(TAttachRoute::EmbeddedEngine);
    }
}

TEmpresa ReadWaitingForHeldFile(const TRoutedRead& read, const std::function<void()>& waiting,
                                std::chrono::milliseconds waitLimit) {
    try {
        return read(std::nullopt);
    } catch (const EAttachRefused& refused) {
        if (refused.Reason() == EAttachRefused::TReason::NoWriteAccess) {
            return ReadThroughServer(read, refused);
        }
        // A server that has the file open (it serves the business application) keeps it for as
        // long as it runs, and reads it at once; another launcher's reader lets go within the
        // wait. So the server is asked first: when none answers (refused at once) or it cannot
        // open the file either, or it refuses this login, the holder may still let go.
        try {
            return read(TAttachRoute::LocalServer);
        } catch (const EDatabaseError&) {
        }
        waiting();
        const auto deadline = Clock::now() + waitLimit;
        for (auto pause = FirstPause;; pause = std::min(pause * 2, LongestPause)) {
            const auto now = Clock::now();
            if (now >= deadline) {
                return ReadThroughServer(read, refused);
            }
            std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
            try {
                return read(std::nullopt);
            } catch (const EAttachRefused& again) {
                if (again.Reason() != EAttachRefused::TReason::HeldByAnotherEngine) {
                    return ReadThroughServer(read, again);
                }
            }
        }
    }
}

} // namespace nuvro
