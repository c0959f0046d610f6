#include "reader_process_bounds.h"

#include <windows.h>

namespace nuvro {

namespace {

// Ends the process with the exception's code, as the crash would have, before any error report
// or debugger is started for it (Wine starts its debugger whatever the error mode says).
LONG WINAPI EndAtOnce(EXCEPTION_POINTERS* exception) {
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

// A crash must end the reader at once, so that the launcher reports it: no box for the crash, a
// missing disk or a file that cannot be opened waits for a click nobody gives (a reader has no
// window), and SEM_NOGPFAULTERRORBOX keeps Windows Error Reporting from being invoked. The
// memory bound is the job object the launcher puts each reader in (reader_process_win.cpp).
void BoundReaderProcess() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndAtOnce);
}

void AllowPageCacheReservation(std::uint64_t) {}

} // namespace nuvro
