#pragma once
// A scan through the company readers run to its end, for the tests and benchmarks that scan as
// the launcher does.

#include "company_scan.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace nuvro::test {

// What a test watches while a scan runs, told after each step that has not settled it.
using TScanStep = std::function<void(const TCompanyScan& scan)>;

// Advances scan until its outcome is settled, waiting up to step at a time.
void AdvanceToTheEnd(TCompanyScan& scan, const TScanStep& afterEachStep = {},
                     std::chrono::milliseconds step = std::chrono::milliseconds(100));

// The outcome of scanning paths with settings; every reader of the scan has ended on return.
TScanOutcome ScanToTheEnd(TScanSettings settings, std::vector<std::string> paths,
                          const TScanStep& afterEachStep = {},
                          std::chrono::milliseconds step = std::chrono::milliseconds(100));

} // namespace nuvro::test
