#pragma once
// Which attach failures say that the engine refused a file another way could still open.
// Internal to the database layer.

#include "database_error.h"

#include <ibase.h>
#include <optional>

namespace nuvro {

// The reason of an attach's failure status, when it is one of EAttachRefused's.
std::optional<EAttachRefused::TReason> AttachRefusal(const ISC_STATUS* status);

} // namespace nuvro
