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

// Runs scan to its end. Gives its outcome, or nothing when the user closed the progress
// window or stopRequested() came true; the readers are ended either way, and the progress
// window is gone when this returns. shown, when set, is told of the progress window once it
// is on the screen.
std::optional<TScanOutcome>
ReadCompaniesShowingProgress(TCompanyScan& scan, std::chrono::steady_clock::time_point started,
                             const std::function<bool()>& stopRequested,
                             TProgressTiming timing = {},
                             const std::function<void(TProgressWindow&)>& shown = {});

} // namespace nuvro
