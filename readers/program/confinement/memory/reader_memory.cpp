#include "reader_memory.h"

#include <new>
#include <string_view>

namespace nuvro {

namespace {

// The engine's texts, naming no file, for memory it could not get: its out-of-memory status,
// and the failure to start a thread, whose stack is memory of the same kind. Which one comes
// depends on where the bound is reached.
constexpr std::string_view EngineOutOfMemory[] = {
    "unable to allocate memory from operating system",
    "internal Firebird consistency check (cannot start cache writer thread)"};

} // namespace

bool PageCacheFits(std::uint32_t pages) {
    // A kilobyte a page for the engine's bookkeeping (about 600 bytes measured), and the other
    // half of the allowance for the rest of the read (about 55 MiB).
    constexpr std::uint64_t bookkeeping = 1024;
    return std::uint64_t{pages} * bookkeeping <= ReaderMemoryAllowance / 2;
}

std::uint64_t PageCacheReservation(std::uint32_t pages, std::uint32_t pageSize) {
    return std::uint64_t{pages} * pageSize;
}

bool RanOutOfMemory(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return true;
    }
    const std::string_view message = error.what();
    for (const std::string_view text : EngineOutOfMemory) {
        if (message.find(text) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

std::string OutOfMemoryMessage(const std::string& path) {
    return "The database engine ran out of memory while reading " + path + " (more than " +
           std::to_string(ReaderMemoryAllowance >> 20) + " MiB)";
}

} // namespace nuvro
