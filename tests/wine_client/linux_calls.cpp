// The Linux half of the test-only Windows Firebird client for Wine: each call goes to the Linux
// client library (libfbclient.so.2) as it came from the Windows program.

#include "client_bridge.h"

#include <csignal>
#include <ibase.h>
#include <type_traits>
#include <vector>

using wine_client::Handle;
using wine_client::Status;

static_assert(std::is_same_v<ISC_STATUS, Status>);
static_assert(std::is_same_v<FB_API_HANDLE, Handle>);
static_assert(WINE_CLIENT_LAYOUT_OF(ISC_STATUS, ISC_LONG, FB_API_HANDLE, ISC_QUAD, XSQLVAR,
                                    XSQLDA) == wine_client::Win64Layout,
              "the Linux client lays out a structure the Windows program shares differently");

namespace {

// A fault in the Linux client (the embedded engine crashing on a damaged page, say) happens in
// frames that carry no Windows unwind information, through which Wine's search for a Windows
// handler is unreliable: it may overflow the stack, spin, or end the process with exit code 0.
// So a fault on a thread that is inside a call ends the process the way Windows ends one after
// an exception no handler takes: through the Windows half's TFaultEnd, which runs the program's
// unhandled-exception filter and then ends the process with the exception's code. Faults on
// other threads, or outside a call, stay Wine's.
thread_local bool insideCall = false;
wine_client::TFaultEnd faultEnd = nullptr;

constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

std::uint32_t WindowsExceptionCode(int signal) {
    switch (signal) {
    case SIGILL:
        return 0xC000001D; // EXCEPTION_ILLEGAL_INSTRUCTION
    case SIGFPE:
        return 0xC0000094; // EXCEPTION_INT_DIVIDE_BY_ZERO
    default:
        return 0xC0000005; // EXCEPTION_ACCESS_VIOLATION
    }
}

// Wine's own handlers, while a call has replaced them.
struct sigaction wineHandlers[NSIG];

void OnFault(int signal, siginfo_t* info, void* context) {
    if (insideCall && faultEnd != nullptr) {
        faultEnd(WindowsExceptionCode(signal));
    }
    const struct sigaction& wine = wineHandlers[signal];
    if ((wine.sa_flags & SA_SIGINFO) != 0) {
        wine.sa_sigaction(signal, info, context);
    } else if (wine.sa_handler != SIG_DFL && wine.sa_handler != SIG_IGN) {
        wine.sa_handler(signal);
    } else {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

// Puts OnFault in place of Wine's handlers for the length of one call. (The reader calls the
// client from one thread only, so no two calls replace the handlers at once.)
class TFaultHandlers {
public:
    TFaultHandlers() {
        struct sigaction handler {};
        handler.sa_sigaction = OnFault;
        handler.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&handler.sa_mask);
        for (int signal : FaultSignals) {
            sigaction(signal, &handler, &wineHandlers[signal]);
        }
        insideCall = true;
    }
    ~TFaultHandlers() {
        insideCall = false;
        for (int signal : FaultSignals) {
            sigaction(signal, &wineHandlers[signal], nullptr);
        }
    }
    TFaultHandlers(const TFaultHandlers&) = delete;
    TFaultHandlers& operator=(const TFaultHandlers&) = delete;
};

// The transaction parameter entry of isc_start_multiple.
struct TTransactionEntry {
    isc_db_handle* Database;
    ISC_LONG ParameterLength;
    const ISC_SCHAR* Parameters;
};

XSQLDA* Sqlda(void* sqlda) {
    return static_cast<XSQLDA*>(sqlda);
}

} // namespace

extern "C" {

void BridgeSetFaultEnd(wine_client::TFaultEnd end) {
    faultEnd = end;
}

Status BridgeAttachDatabase(Status* status, const char* unixPath, Handle* database,
                            std::int16_t dpbLength, const char* dpb) {
    const TFaultHandlers handlers;
    return isc_attach_database(status, 0, unixPath, database, dpbLength, dpb);
}

Status BridgeDetachDatabase(Status* status, Handle* database) {
    const TFaultHandlers handlers;
    return isc_detach_database(status, database);
}

Status BridgeStartTransaction(Status* status, Handle* transaction, std::int16_t count,
                              const wine_client::TTransactionPart* parts) {
    std::vector<TTransactionEntry> entries;
    for (std::int16_t i = 0; i < count; ++i) {
        entries.push_back({parts[i].Database, parts[i].ParameterLength, parts[i].Parameters});
    }
    const TFaultHandlers handlers;
    return isc_start_multiple(status, transaction, count, entries.data());
}

Status BridgeCommitTransaction(Status* status, Handle* transaction) {
    const TFaultHandlers handlers;
    return isc_commit_transaction(status, transaction);
}

Status BridgeRollbackTransaction(Status* status, Handle* transaction) {
    const TFaultHandlers handlers;
    return isc_rollback_transaction(status, transaction);
}

Status BridgeDsqlAllocateStatement(Status* status, Handle* database, Handle* statement) {
    const TFaultHandlers handlers;
    return isc_dsql_allocate_statement(status, database, statement);
}

Status BridgeDsqlPrepare(Status* status, Handle* transaction, Handle* statement,
                         std::uint16_t length, const char* text, std::uint16_t dialect,
                         void* sqlda) {
    const TFaultHandlers handlers;
    return isc_dsql_prepare(status, transaction, statement, length, text, dialect, Sqlda(sqlda));
}

Status BridgeDsqlDescribe(Status* status, Handle* statement, std::uint16_t version, void* sqlda) {
    const TFaultHandlers handlers;
    return isc_dsql_describe(status, statement, version, Sqlda(sqlda));
}

Status BridgeDsqlExecute(Status* status, Handle* transaction, Handle* statement,
                         std::uint16_t version, const void* sqlda) {
    const TFaultHandlers handlers;
    return isc_dsql_execute(status, transaction, statement, version,
                            static_cast<const XSQLDA*>(sqlda));
}

Status BridgeDsqlFetch(Status* status, Handle* statement, std::uint16_t version,
                       const void* sqlda) {
    const TFaultHandlers handlers;
    return isc_dsql_fetch(status, statement, version, static_cast<const XSQLDA*>(sqlda));
}

Status BridgeDsqlFreeStatement(Status* status, Handle* statement, std::uint16_t option) {
    const TFaultHandlers handlers;
    return isc_dsql_free_statement(status, statement, option);
}

Status BridgeOpenBlob2(Status* status, Handle* database, Handle* transaction, Handle* blob,
                       void* blobId, std::uint16_t bpbLength, const unsigned char* bpb) {
    const TFaultHandlers handlers;
    return isc_open_blob2(status, database, transaction, blob, static_cast<ISC_QUAD*>(blobId),
                          bpbLength, bpb);
}

Status BridgeGetSegment(Status* status, Handle* blob, std::uint16_t* length, std::uint16_t room,
                        char* buffer) {
    const TFaultHandlers handlers;
    return isc_get_segment(status, blob, length, room, buffer);
}

Status BridgeCloseBlob(Status* status, Handle* blob) {
    const TFaultHandlers handlers;
    return isc_close_blob(status, blob);
}

std::int32_t BridgeInterpret(char* buffer, std::uint32_t size, const Status** vector) {
    const TFaultHandlers handlers;
    return fb_interpret(buffer, size, vector);
}

} // extern "C"
