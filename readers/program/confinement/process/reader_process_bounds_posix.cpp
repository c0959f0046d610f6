#include "reader_memory.h"
#include "reader_process_bounds.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace nuvro {

namespace {

// The private writable memory the process holds, as RLIMIT_DATA counts it (Linux 4.7 and
// later): VmData of /proc/self/status; 0 when it cannot be read.
rlim_t DataHeld() {
    std::ifstream status("/proc/self/status");
    std::string field;
    while (status >> field) {
        if (field == "VmData:") {
            unsigned long long kib = 0;
            status >> kib;
            return static_cast<rlim_t>(kib) * 1024;
        }
    }
    return 0;
}

} // namespace

// RLIMIT_DATA bounds the heap and private mappings, where the engine's page cache and pools go;
// RLIMIT_AS would also count the address space the engine only reserves (thread stacks, malloc
// arenas), about 8 times what a read holds. The limit counts from what the process holds at
// its start and again before each read (the sanitizers' shadow memory in a sanitizer build; the
// mapping cache's kept memory), so that no read's room depends on the reads before it.
void BoundReaderProcess() {
    AllowPageCacheReservation(0);
}

void AllowPageCacheReservation(std::uint64_t reservation) {
    rlimit limit{};
    if (getrlimit(RLIMIT_DATA, &limit) != 0) {
        return;
    }
    // Set both ways: a read after one with a large cache gets the bound of its own.
    limit.rlim_cur = DataHeld() + static_cast<rlim_t>(reservation + ReaderMemoryAllowance);
    if (limit.rlim_max != RLIM_INFINITY) {
        limit.rlim_cur = std::min(limit.rlim_cur, limit.rlim_max);
    }
    setrlimit(RLIMIT_DATA, &limit);
}

} // namespace nuvro
