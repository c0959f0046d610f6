#pragma once
// The reading of the companies while the program starts: the event loop keeps going, and a
// progress window shows when the reading takes long.

#include "company_scan.h"

#include <chrono>
#include <functional>
#include <optional>

namespace nuvro {

class TProgressWindow;

struct TProgressTiming {
    // After this long since the program started, the progress window shows.
    std::chrono::milliseconds Delay{300};
    // A file read for this long is named in the progress window.
    std::chrono::milliseconds SlowFile{2000};
};

// How the reading at the start ended.
struct TStartupReading {
    // The scan's outcome, or nothing when the user closed the progress window or a stop was
    // requested.
    std::optional<TScanOutcome> Outcome;
    // The progress window was on the screen, not minimised, at the end: on a minimised start,
    // the user has restored the program and expects the screen in its place.
    bool ProgressOnScreen = false;
};

// Runs scan to its end. The readers are ended either way, and the progress window is gone
// when this returns. shown, when set, is told of the progress window once it is on the screen.
TStartupReading
ReadCompaniesShowingProgress(TCompanyScan& scan, std::chrono::steady_clock::time_point started,
                             const std::function<bool()>& stopRequested,
                             TProgressTiming timing = {},
                             const std::function<void(TProgressWindow&)>& shown = {});

} // namespace nuvro
