/*
 * Passes on a header's page cache figures once its page size is within range.
 */
#include "page_cache_request.h"

namespace nuvro {

namespace {

constexpr std::uint32_t MinPageSize = 1024;
constexpr std::uint32_t MaxPageSize = 16384;

} // namespace

std::optional<TPageCacheRequest> PageCacheRequestOf(const TDatabaseHeader& header) {
    // Both limits are themselves accepted; 512 or 32768 gives nothing.
    if (header.PageSize < MinPageSize || header.PageSize > MaxPageSize) {
        return std::nullopt;
    }
    return TPageCacheRequest{header.PageBuffers, header.PageSize};
}

} // namespace nuvro
