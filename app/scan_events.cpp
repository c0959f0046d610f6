#include "scan_events.h"

#include <algorithm>
#include <chrono>

namespace nuvro {

TScanEvents::TScanEvents(TCompanyScan& scan, std::function<void()> onEnded)
    : scan_(scan), onEnded_(std::move(onEnded)) {
    deadline_.setSingleShot(true);
    // The scan's deadlines are checked to the millisecond; a coarse timer may come early.
    deadline_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline_, &QTimer::timeout, [this] { Step(); });
    Step();
}

TScanEvents::~TScanEvents() = default;

void TScanEvents::RethrowError() const {
    if (error_) {
        std::rethrow_exception(error_);
    }
}

void TScanEvents::Step() {
    if (ended_) {
        return;
    }
    stopped_.clear();
    try {
        // Once settled, the readers are only waited for until they have ended between reads.
        settled_ = settled_ || scan_.Advance(std::chrono::milliseconds(0));
        if (settled_ && scan_.ReadersEnded(std::chrono::milliseconds(0))) {
            End();
            return;
        }
        Watch();
    } catch (...) {
        // Out of the event loop's handler: the caller of the scan gets it, as from a call.
        error_ = std::current_exception();
        End();
    }
}

void TScanEvents::Watch() {
    TScanWait wait = scan_.NextWait();
    // Those of readers gone first: a new reader may have the same handle.
    for (auto it = notifiers_.begin(); it != notifiers_.end();) {
        const bool watched =
            std::any_of(wait.Outputs.begin(), wait.Outputs.end(),
                        [&](const TWatchedOutput& output) { return output.Reader == it->first; });
        if (watched) {
            ++it;
            continue;
        }
        it->second->Stop();
        stopped_.push_back(std::move(it->second));
        it = notifiers_.erase(it);
    }
    for (const TWatchedOutput& output : wait.Outputs) {
        if (!notifiers_.contains(output.Reader)) {
            notifiers_.emplace(output.Reader, std::make_unique<TReaderOutputNotifier>(
                                                  output.Handle, [this] { Step(); }));
        }
    }
    if (!wait.Deadline) {
        deadline_.stop();
        return;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        *wait.Deadline - std::chrono::steady_clock::now());
    deadline_.start(std::max(left, std::chrono::milliseconds(0)));
}

void TScanEvents::End() {
    ended_ = true;
    deadline_.stop();
    for (auto& [reader, notifier] : notifiers_) {
        notifier->Stop();
        stopped_.push_back(std::move(notifier));
    }
    notifiers_.clear();
    onEnded_();
}

} // namespace nuvro
