#pragma once
// The page cache a database file's header asks the engine for, read before the engine opens it.

#include <cstdint>
#include <optional>
#include <string>

namespace nuvro {

struct TPageCacheRequest {
    // The header's page cache size (0: the engine's default) and page size.
    std::uint32_t Pages = 0;
    std::uint32_t PageSize = 0;
};

// The request in the header page of the file at path, or nothing when the file cannot be read
// or does not begin with a header page that this engine would go on to open a cache for (the
// engine then reports the file itself).
std::optional<TPageCacheRequest> ReadPageCacheRequest(const std::string& path);

} // namespace nuvro
