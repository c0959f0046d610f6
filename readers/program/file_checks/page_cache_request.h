#pragma once
// The page cache a database file's header asks the engine for, read before the engine opens it.

#include "database_header.h"

#include <cstdint>
#include <optional>

namespace nuvro {

struct TPageCacheRequest {
    // The header's page cache size (0: the engine's default) and page size.
    std::uint32_t Pages = 0;
    std::uint32_t PageSize = 0;
};

// The request of header, or nothing when its page size is none this engine opens a cache for
// (the engine then reports the file itself).
std::optional<TPageCacheRequest> PageCacheRequestOf(const TDatabaseHeader& header);

} // namespace nuvro
