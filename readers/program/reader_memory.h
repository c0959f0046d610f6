#pragma once
// How much memory a company reader may take, and the failure of a read that needed more.

#include "reader_limits.h"

#include <cstdint>
#include <exception>
#include <string>

namespace nuvro {

// Whether a page cache of pages pages of pageSize bytes, as a database's header may ask, leaves
// the rest of a read room within the allowance. The engine reserves the cache in full at the
// attach, with about 600 bytes of its own per page (measured), and only a cache past what it can
// get makes it shrink the cache to whatever memory is left; whether the read then succeeds
// depends on what the process did before (for one file, measured: read as a reader's first file
// and failed after another, or the other way round). So a file whose cache does not fit fails
// before the engine sees it, the same wherever it is read.
bool PageCacheFits(std::uint32_t pages, std::uint32_t pageSize);

// True when error says that memory ran out: the engine's messages for it, or std::bad_alloc.
bool RanOutOfMemory(const std::exception& error);

// "The database engine ran out of memory while reading PATH (more than 2048 MiB)".
std::string OutOfMemoryMessage(const std::string& path);

} // namespace nuvro
