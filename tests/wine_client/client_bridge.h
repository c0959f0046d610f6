#pragma once
// The hand-over between the two halves of the test-only Windows Firebird client for Wine: the
// Windows half (Win64 calling convention, built against Wine's headers, where "long" is 64
// bits) calls these functions of the Linux half (System V convention, built against the Linux
// client's ibase.h). Only fixed-width types cross here, so no side's own "long" takes part.
// The structures that both clients share by pointer (XSQLDA, XSQLVAR, ISC_QUAD) pass through
// unchanged; their layout is the same on both, which LayoutOf checks on each side at compile
// time against the Windows program's ibase.h and the Linux client's.

#include <cstddef>
#include <cstdint>

namespace wine_client {

using Status = std::intptr_t; // ISC_STATUS: pointer-sized on Win64 and on Linux x86-64
using Handle = std::uint32_t; // FB_API_HANDLE: unsigned int on both 64-bit platforms

// Offsets and sizes that the Windows program and the Linux client must agree on.
struct TLayout {
    std::size_t StatusSize, LongSize, HandleSize, QuadSize;
    std::size_t VarSize, VarData, VarIndicator, VarNameLength, VarName, VarAliasLength, VarAlias;
    std::size_t DaSize, DaLength, DaCount, DaUsed, DaVars;
    constexpr bool operator==(const TLayout&) const = default;
};

// What the Win64 ibase.h gives (sizes and offsets as mingw-w64 lays them out).
inline constexpr TLayout Win64Layout{8, 4, 4, 8, 160, 8, 16, 24, 26, 126, 128, 184, 12, 16, 18, 24};

// Which entry points LayoutOf is filled from, written once for both sides.
#define WINE_CLIENT_LAYOUT_OF(Status, Long, Handle, Quad, Var, Da)                                 \
    wine_client::TLayout {                                                                         \
        sizeof(Status), sizeof(Long), sizeof(Handle), sizeof(Quad), sizeof(Var),                   \
            offsetof(Var, sqldata), offsetof(Var, sqlind), offsetof(Var, sqlname_length),          \
            offsetof(Var, sqlname), offsetof(Var, aliasname_length), offsetof(Var, aliasname),     \
            sizeof(Da), offsetof(Da, sqldabc), offsetof(Da, sqln), offsetof(Da, sqld),             \
            offsetof(Da, sqlvar)                                                                   \
    }

// Ends the process as Windows does after an exception that no handler takes; never returns.
using TFaultEnd = void(__attribute__((ms_abi)) *)(std::uint32_t code);

// One database of a transaction start, as the Windows caller listed it.
struct TTransactionPart {
    Handle* Database;
    std::int32_t ParameterLength;
    const char* Parameters;
};

} // namespace wine_client

extern "C" {
// What ends the process after a fault inside a call, with the fault's Windows exception code.
void BridgeSetFaultEnd(wine_client::TFaultEnd end);
// unixPath is NUL-terminated; every other argument is the caller's, unchanged.
wine_client::Status BridgeAttachDatabase(wine_client::Status* status, const char* unixPath,
                                         wine_client::Handle* database, std::int16_t dpbLength,
                                         const char* dpb);
wine_client::Status BridgeDetachDatabase(wine_client::Status* status,
                                         wine_client::Handle* database);
wine_client::Status BridgeStartTransaction(wine_client::Status* status,
                                           wine_client::Handle* transaction, std::int16_t count,
                                           const wine_client::TTransactionPart* parts);
wine_client::Status BridgeCommitTransaction(wine_client::Status* status,
                                            wine_client::Handle* transaction);
wine_client::Status BridgeRollbackTransaction(wine_client::Status* status,
                                              wine_client::Handle* transaction);
wine_client::Status BridgeDsqlAllocateStatement(wine_client::Status* status,
                                                wine_client::Handle* database,
                                                wine_client::Handle* statement);
wine_client::Status BridgeDsqlPrepare(wine_client::Status* status, wine_client::Handle* transaction,
                                      wine_client::Handle* statement, std::uint16_t length,
                                      const char* text, std::uint16_t dialect, void* sqlda);
wine_client::Status BridgeDsqlDescribe(wine_client::Status* status, wine_client::Handle* statement,
                                       std::uint16_t version, void* sqlda);
wine_client::Status BridgeDsqlExecute(wine_client::Status* status, wine_client::Handle* transaction,
                                      wine_client::Handle* statement, std::uint16_t version,
                                      const void* sqlda);
wine_client::Status BridgeDsqlFetch(wine_client::Status* status, wine_client::Handle* statement,
                                    std::uint16_t version, const void* sqlda);
wine_client::Status BridgeDsqlFreeStatement(wine_client::Status* status,
                                            wine_client::Handle* statement, std::uint16_t option);
wine_client::Status BridgeOpenBlob2(wine_client::Status* status, wine_client::Handle* database,
                                    wine_client::Handle* transaction, wine_client::Handle* blob,
                                    void* blobId, std::uint16_t bpbLength,
                                    const unsigned char* bpb);
wine_client::Status BridgeGetSegment(wine_client::Status* status, wine_client::Handle* blob,
                                     std::uint16_t* length, std::uint16_t room, char* buffer);
wine_client::Status BridgeCloseBlob(wine_client::Status* status, wine_client::Handle* blob);
std::int32_t BridgeInterpret(char* buffer, std::uint32_t size, const wine_client::Status** vector);
}
