// The Windows half of the test-only Windows Firebird client for Wine: the client's entry points
// with the Win64 calling convention, as the Windows program resolves them from fbclient.dll.
// Each hands its arguments to the Linux half unchanged, but for the database name of an
// attach: a Windows path with a drive ("C:\Nuvro\Dados\...") becomes the Unix path that Wine
// maps it to, so that the Linux client, and the server it may reach, open that file.

#include "client_bridge.h"

#include <cstdarg>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// Wine's headers define min and max as macros, which the C++ library's headers cannot take.
#define NOMINMAX
// clang-format off
#include <windef.h>
#include <winbase.h>
#include <winnls.h>
// clang-format on

using wine_client::Handle;
using wine_client::Status;

namespace {

constexpr char DpbVersion1 = 1;
constexpr char DpbNoDatabaseTriggers = 72;
constexpr char DpbUtf8FileName = 77;

// Whether the parameter block holds an item tagged tag.
bool HasItem(const char* dpb, int length, char tag) {
    if (dpb == nullptr || length < 1 || dpb[0] != DpbVersion1) {
        return false;
    }
    for (int at = 1; at + 1 < length;) {
        if (dpb[at] == tag) {
            return true;
        }
        at += 2 + static_cast<unsigned char>(dpb[at + 1]);
    }
    return false;
}

// The status of an attach this client refuses: the client's "random" error with the text.
constexpr Status ArgGds = 1, ArgString = 2, ArgEnd = 0, RandomError = 335544382;
Status Refuse(Status* status, const char* text) {
    status[0] = ArgGds;
    status[1] = RandomError;
    status[2] = ArgString;
    status[3] = reinterpret_cast<Status>(text);
    status[4] = ArgEnd;
    return status[1];
}

// A single drive letter, a colon and a separator: a local Windows path. Anything else (a
// server's name before the colon, a share) is the Linux client's to read as it stands.
bool HasDrive(std::string_view name) {
    return name.size() >= 3 &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) &&
           name[1] == ':' && (name[2] == '\\' || name[2] == '/');
}

// Wine maps a drive through a link named after it ("dosdevices/c:"), whose colon the client
// would take for a server's name: the path with its links resolved, as far as they exist.
std::string WithoutDriveLinks(const std::string& path) {
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        std::string result(resolved);
        std::free(resolved);
        return result;
    }
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) {
        return path;
    }
    const std::string folder = WithoutDriveLinks(path.substr(0, slash));
    return folder + path.substr(slash);
}

// Wine's Unix path for a Windows path, or the name unchanged when Wine maps it to none.
std::string UnixName(std::string_view name, bool utf8) {
    const UINT codePage = utf8 ? CP_UTF8 : CP_ACP;
    const int length = static_cast<int>(name.size());
    const int wideLength = MultiByteToWideChar(codePage, 0, name.data(), length, nullptr, 0);
    if (!HasDrive(name) || wideLength <= 0) {
        return std::string(name);
    }
    std::vector<WCHAR> wide(static_cast<std::size_t>(wideLength) + 1);
    MultiByteToWideChar(codePage, 0, name.data(), length, wide.data(), wideLength);
    char* unixPath = wine_get_unix_file_name(wide.data());
    if (unixPath == nullptr) {
        return std::string(name);
    }
    std::string mapped(unixPath);
    HeapFree(GetProcessHeap(), 0, unixPath);
    return WithoutDriveLinks(mapped);
}

// What Windows does with an exception that no handler takes: the program's unhandled-exception
// filter, then the end of the process with the exception's code.
__attribute__((ms_abi)) void EndWithException(std::uint32_t code) {
    EXCEPTION_RECORD record{};
    record.ExceptionCode = code;
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    CONTEXT context{};
    RtlCaptureContext(&context);
    EXCEPTION_POINTERS pointers{&record, &context};
    UnhandledExceptionFilter(&pointers);
    TerminateProcess(GetCurrentProcess(), code);
}

// Handed to the Linux half when Wine loads the library.
const bool faultEndSet = [] {
    BridgeSetFaultEnd(EndWithException);
    return true;
}();

} // namespace

extern "C" {

Status CDECL WrapAttachDatabase(Status* status, short nameLength, const char* name,
                                Handle* database, short dpbLength, const char* dpb) {
    const std::string_view given = nameLength > 0    ? std::string_view(name, nameLength)
                                   : name != nullptr ? std::string_view(name)
                                                     : std::string_view();
    // Every attach of the program under test leaves the database's triggers off; one that
    // does not would run a company file's own code, so it fails here, visibly, in every test.
    if (!HasItem(dpb, dpbLength, DpbNoDatabaseTriggers)) {
        return Refuse(status, "test client: an attach that would run the database's triggers "
                              "(no isc_dpb_no_db_triggers)");
    }
    const std::string unixName = UnixName(given, HasItem(dpb, dpbLength, DpbUtf8FileName));
    return BridgeAttachDatabase(status, unixName.c_str(), database, dpbLength, dpb);
}

Status CDECL WrapDetachDatabase(Status* status, Handle* database) {
    return BridgeDetachDatabase(status, database);
}

// Each database of the start comes as three more arguments: its handle's address, the length
// of its transaction parameters and their address.
Status CDECL WrapStartTransaction(Status* status, Handle* transaction, short count, ...) {
    __ms_va_list arguments;
    __ms_va_start(arguments, count);
    std::vector<wine_client::TTransactionPart> parts;
    for (short i = 0; i < count; ++i) {
        wine_client::TTransactionPart part{};
        part.Database = va_arg(arguments, Handle*);
        part.ParameterLength = va_arg(arguments, int);
        part.Parameters = va_arg(arguments, const char*);
        parts.push_back(part);
    }
    __ms_va_end(arguments);
    return BridgeStartTransaction(status, transaction, count, parts.data());
}

Status CDECL WrapCommitTransaction(Status* status, Handle* transaction) {
    return BridgeCommitTransaction(status, transaction);
}

Status CDECL WrapRollbackTransaction(Status* status, Handle* transaction) {
    return BridgeRollbackTransaction(status, transaction);
}

Status CDECL WrapDsqlAllocateStatement(Status* status, Handle* database, Handle* statement) {
    return BridgeDsqlAllocateStatement(status, database, statement);
}

Status CDECL WrapDsqlPrepare(Status* status, Handle* transaction, Handle* statement,
                             unsigned short length, const char* text, unsigned short dialect,
                             void* sqlda) {
    return (BridgeDsqlPrepare(status, transaction, statement, length, text, dialect, sqlda));
}

Status CDECL WrapDsqlDescribe(Status* status, Handle* statement, unsigned short version,
                              void* sqlda) {
    return BridgeDsqlDescribe(status, statement, version, sqlda);
}

Status CDECL WrapDsqlExecute(Status* status, Handle* transaction, Handle* statement,
                             unsigned short version, const void* sqlda) {
    return BridgeDsqlExecute(status, transaction, statement, version, sqlda);
}

Status CDECL WrapDsqlFetch(Status* status, Handle* statement, unsigned short version,
                           const void* sqlda) {
    return BridgeDsqlFetch(status, statement, version, sqlda);
}

Status CDECL WrapDsqlFreeStatement(Status* status, Handle* statement, unsigned short option) {
    return BridgeDsqlFreeStatement(status, statement, option);
}

Status CDECL WrapOpenBlob2(Status* status, Handle* database, Handle* transaction, Handle* blob,
                           void* blobId, unsigned short bpbLength, const unsigned char* bpb) {
    return BridgeOpenBlob2(status, database, transaction, blob, blobId, bpbLength, bpb);
}

Status CDECL WrapGetSegment(Status* status, Handle* blob, unsigned short* length,
                            unsigned short room, char* buffer) {
    return BridgeGetSegment(status, blob, length, room, buffer);
}

Status CDECL WrapCloseBlob(Status* status, Handle* blob) {
    return BridgeCloseBlob(status, blob);
}

// ISC_LONG, 32 bits on both sides.
int CDECL WrapInterpret(char* buffer, unsigned int size, const Status** vector) {
    return BridgeInterpret(buffer, size, vector);
}

} // extern "C"
