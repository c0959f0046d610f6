#include "reader_process_set_up.h"

#include "engine_site.h"
#include "library_guard.h"
#include "reader_allowance.h"
#include "reader_confinement.h"
#include "reader_end_request.h"
#include "reader_process_bounds.h"
#include "write_guard.h"

#include <cstdio>

namespace nuvro {

namespace {

// What the process could not be held to goes to standard error: the read goes on without it.
void Report(const std::string& text) {
    if (!text.empty()) {
        std::fprintf(stderr, "nuvro-company-reader: %s\n", text.c_str());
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
    const TEngineSite site = ReadEngineSite();
    engineLocks_.emplace(site);
    AllowEngineLockFolder(engineLocks_->LockFolder());
    Report(KeepLibrariesOutOfFolderOf(firstPath));
    // While the reader has one thread and may still make a namespace.
    Report(ReachOnlyTheServer(site.ServerPort));
    // Before the client library loads: the engine's threads start confined.
    Report(ConfineReader(ReaderAllowance(site, *engineLocks_, firstPath)));
    WatchForEndRequest();
}

} // namespace nuvro
