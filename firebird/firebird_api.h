#pragma once
// The Firebird client's entry points used here, resolved from the library loaded at run time
// (the program never links the client), and the reading of its status vector. Internal to
// the database layer: ibase.h stays out of the public headers.

#include "sql_connection.h"

#include <ibase.h>
#include <string>

namespace nuvro {

struct TFirebirdApi {
    decltype(&::isc_attach_database) attach_database;
    decltype(&::isc_detach_database) detach_database;
    decltype(&::isc_start_transaction) start_transaction;
    decltype(&::isc_commit_transaction) commit_transaction;
    decltype(&::isc_rollback_transaction) rollback_transaction;
    decltype(&::isc_dsql_allocate_statement) dsql_allocate_statement;
    decltype(&::isc_dsql_prepare) dsql_prepare;
    decltype(&::isc_dsql_describe) dsql_describe;
    decltype(&::isc_dsql_execute) dsql_execute;
    decltype(&::isc_dsql_fetch) dsql_fetch;
    decltype(&::isc_dsql_free_statement) dsql_free_statement;
    decltype(&::isc_open_blob2) open_blob2;
    decltype(&::isc_get_segment) get_segment;
    decltype(&::isc_close_blob) close_blob;
    decltype(&::fb_interpret) interpret;

    // The client's own text for a failed call: every line its interpreter gives for the
    // status vector, in order, joined by "\n".
    std::string StatusMessage(const ISC_STATUS* status) const;

    // Throws EDatabaseError with StatusMessage when status reports a failure, or with
    // UnmappedErrorMessage when the interpreter gives no line for it.
    void Check(const ISC_STATUS* status) const;
};

inline constexpr const char* UnmappedErrorMessage = "SQL Error: Error mapping failed";

// What isc_dsql_fetch answers when the statement has no further row.
inline constexpr ISC_STATUS EndOfCursor = 100;

} // namespace nuvro
