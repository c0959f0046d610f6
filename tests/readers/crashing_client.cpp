// A stand-in for fbclient.dll whose attach crashes with an access violation, as a damaged
// database can crash the engine; for the test of a crashing Windows reader, since no Firebird
// client runs under Wine here. It exports what the reader resolves; only the attach is called.

#include <windows.h>

#define NUVRO_UNUSED_ENTRY(name)                                                                   \
    extern "C" __declspec(dllexport) int name() {                                                  \
        return 0;                                                                                  \
    }

extern "C" __declspec(dllexport) int isc_attach_database() {
    RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    return 0;
}

NUVRO_UNUSED_ENTRY(isc_detach_database)
NUVRO_UNUSED_ENTRY(isc_start_transaction)
NUVRO_UNUSED_ENTRY(isc_commit_transaction)
NUVRO_UNUSED_ENTRY(isc_rollback_transaction)
NUVRO_UNUSED_ENTRY(isc_dsql_allocate_statement)
NUVRO_UNUSED_ENTRY(isc_dsql_prepare)
NUVRO_UNUSED_ENTRY(isc_dsql_describe)
NUVRO_UNUSED_ENTRY(isc_dsql_execute)
NUVRO_UNUSED_ENTRY(isc_dsql_fetch)
NUVRO_UNUSED_ENTRY(isc_dsql_free_statement)
NUVRO_UNUSED_ENTRY(isc_open_blob2)
NUVRO_UNUSED_ENTRY(isc_get_segment)
NUVRO_UNUSED_ENTRY(isc_close_blob)
NUVRO_UNUSED_ENTRY(fb_interpret)
