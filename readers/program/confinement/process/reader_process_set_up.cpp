#include "reader_process_set_up.h"

#include "administrator_report.h"
#include "engine_site.h"
#include "library_guard.h"
#include "reader_allowance.h"
#include "reader_confinement.h"
#include "reader_end_request.h"
#include "reader_process_bounds.h"
#include "write_guard.h"

namespace nuvro {

namespace {

// What the process could not be held to goes to the administrator: the read goes on without it.
void Report(const std::string& text) {
    if (!text.empty()) {
        ReportToAdministrator(text);
    }
}

} // namespace

void StartReaderOpener() {
    Report(StartOutsideOpener());
}

TReaderProcessSteps TReaderProcessSetUp::Steps() {
    return {
        .SetUp = [this](const std::string& firstPath) { SetUp(firstPath); },
        .GuardWrites = GuardWritesFor,
        .AllowMemory = AllowPageCacheReservation,
    };
}

void TReaderProcessSetUp::SetUp(const std::string& firstPath) {
    // Before the confinement, which may keep a later report from reaching the log.
    PrepareAdministratorReports();
    const TEngineSite site = ReadEngineSite();
    engineLocks_.emplace(site);
    // One allowance for every guard and the confinement: what the reader may touch.
    TReaderAllowance allowance = ReaderAllowance(site, *engineLocks_, firstPath);
    allowance.WritesDataFolder = !OpenerRuns();
    GuardWritesWithin(allowance);
    Report(KeepLibrariesOutOf(allowance));
    // While the reader has one thread and may still make a namespace.
    Report(ReachOnlyTheServer(allowance.ServerPort));
    // Before the client library loads: the engine's threads start confined.
    Report(ConfineReader(allowance));
    WatchForEndRequest();
}

} // namespace nuvro
