// A stand-in for the Firebird client whose attach fails and whose interpreter gives no line
// for the failure: no real client behaves so, yet a client of another build may. Written
// without the client's header, which declares these entry points with their full signatures;
// the types below are those of the 64-bit client's ABI.

#include <cstdint>

namespace {

using Status = std::intptr_t;
constexpr Status ArgGds = 1;
constexpr Status IoError = 335544344; // isc_io_error
constexpr Status ArgEnd = 0;

} // namespace

extern "C" {

Status isc_attach_database(Status* status, short, const char*, void*, short, const char*) {
    status[0] = ArgGds;
    status[1] = IoError;
    status[2] = ArgEnd;
    return status[1];
}

long fb_interpret(char*, unsigned int, const Status**) {
    return 0;
}

// Resolved when the library is loaded, never called once the attach has failed.
void isc_detach_database() {}
void isc_start_transaction() {}
void isc_commit_transaction() {}
void isc_rollback_transaction() {}
void isc_dsql_allocate_statement() {}
void isc_dsql_prepare() {}
void isc_dsql_describe() {}
void isc_dsql_execute() {}
void isc_dsql_fetch() {}
void isc_dsql_free_statement() {}
void isc_open_blob2() {}
void isc_get_segment() {}
void isc_close_blob() {}
}
