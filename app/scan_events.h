#pragma once
// The company scan driven by the event loop: the readers' outputs are watched and the scan's own
// deadlines timed, and the scan is advanced only when one of them is due.

#include "company_scan.h"
#include "reader_output_notifier.h"

#include <QTimer>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace nuvro {

class TScanEvents {
public:
    // Advances scan once at once, then from the event loop whenever something is due. onEnded
    // is called, once, when the outcome is settled and the readers have ended, or when the scan
    // threw (RethrowError); possibly from here already.
    TScanEvents(TCompanyScan& scan, std::function<void()> onEnded);
    ~TScanEvents();
    TScanEvents(const TScanEvents&) = delete;
    TScanEvents& operator=(const TScanEvents&) = delete;

    // The outcome is settled and the readers have ended, or the scan threw.
    bool Ended() const { return ended_; }
    // Throws what the scan threw, if it did.
    void RethrowError() const;

private:
    // Takes in what is due, and watches for what comes next.
    void Step();
    void Watch();
    void End();

    TCompanyScan& scan_;
    std::function<void()> onEnded_;
    bool settled_ = false;
    bool ended_ = false;
    std::exception_ptr error_;
    // By the reader's number in the scan.
    std::map<std::uint64_t, std::unique_ptr<TReaderOutputNotifier>> notifiers_;
    // Those of readers gone, stopped: destroyed at the next step, as the one that called the
    // current step may be among them.
    std::vector<std::unique_ptr<TReaderOutputNotifier>> stopped_;
    QTimer deadline_;
};

} // namespace nuvro
