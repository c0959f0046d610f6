// The program's own mmap, mmap64 and munmap. Exported by the program (see
// mapping_interposer.list), they come before the C library's for every library it loads, the
// Firebird client and its engine among them, and send their mappings through one mapping cache.
// NUVRO_MAPPING_CACHE=0 in the environment sends everything straight to the kernel instead.

#include "mapping_cache.h"

#include <cstdlib>
#include <string_view>
#include <sys/mman.h>
#include <type_traits>

namespace {

static_assert(std::is_trivially_destructible_v<nuvro::TMappingCache>,
              "the engine's threads may still map and unmap while the program exits");

// One for the process by nature: the symbols are the process's, and every thread of the engine
// comes through them.
constinit nuvro::TMappingCache Cache(nuvro::ReaderMappingCacheLimit);

bool CacheOn() {
    static const bool on = [] {
        const char* const setting = std::getenv("NUVRO_MAPPING_CACHE");
        return setting == nullptr || std::string_view(setting) != "0";
    }();
    return on;
}

} // namespace

extern "C" {

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) noexcept {
    return CacheOn() ? Cache.Map(address, length, protection, flags, fd, offset)
                     : nuvro::KernelMap(address, length, protection, flags, fd, offset);
}

void* mmap64(void* address, size_t length, int protection, int flags, int fd,
             off64_t offset) noexcept {
    return mmap(address, length, protection, flags, fd, offset);
}

int munmap(void* address, size_t length) noexcept {
    return CacheOn() ? Cache.Unmap(address, length) : nuvro::KernelUnmap(address, length);
}

} // extern "C"
