/*
 * Calls Advance until it reports the scan settled, then takes the outcome and ends the readers
 * before returning it.
 */
#include "scan_to_the_end.h"

namespace nuvro::test {

void AdvanceToTheEnd(TCompanyScan& scan, const TScanStep& afterEachStep,
                     std::chrono::milliseconds step) {
    while (!scan.Advance(step)) {
        // The default callback is empty, and calling an empty std::function throws.
        if (afterEachStep) {
            afterEachStep(scan);
        }
    }
}

TScanOutcome ScanToTheEnd(TScanSettings settings, std::vector<std::string> paths,
                          const TScanStep& afterEachStep, std::chrono::milliseconds step) {
    TCompanyScan scan(std::move(settings), std::move(paths));
    AdvanceToTheEnd(scan, afterEachStep, step);
    TScanOutcome outcome = scan.TakeOutcome();
    scan.EndReaders();
    return outcome;
}

} // namespace nuvro::test
