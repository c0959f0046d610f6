#include "attach_refusal.h"

#include <cstring>

namespace nuvro {

namespace {

// The status vector's clusters: a code and its arguments, each after its kind; a string
// argument's length comes with it only for isc_arg_cstring.
template <typename Visit> void ForEachArgument(const ISC_STATUS* status, Visit visit) {
    for (const ISC_STATUS* cursor = status; *cursor != isc_arg_end;) {
        const ISC_STATUS kind = cursor[0];
        visit(kind, cursor);
        cursor += kind == isc_arg_cstring ? 3 : 2;
    }
}

} // namespace

std::optional<EAttachRefused::TReason> AttachRefusal(const ISC_STATUS* status) {
    std::optional<EAttachRefused::TReason> reason;
    bool afterNoPrivilege = false;
    ForEachArgument(status, [&](ISC_STATUS kind, const ISC_STATUS* cluster) {
        if (kind == isc_arg_gds && cluster[1] == isc_already_opened) {
            reason = EAttachRefused::TReason::HeldByAnotherEngine;
        }
        // "no permission for @1 access to @2 @3": the engine's refusal of a file it may only
        // read is that for "read-write" access to a "database".
        if (afterNoPrivilege && kind == isc_arg_string && !reason &&
            std::strcmp(reinterpret_cast<const char*>(cluster[1]), "read-write") == 0) {
            reason = EAttachRefused::TReason::NoWriteAccess;
        }
        afterNoPrivilege = kind == isc_arg_gds && cluster[1] == isc_no_priv;
    });
    return reason;
}

} // namespace nuvro
