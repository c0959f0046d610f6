#pragma once
// How much memory a company reader may take, and the failure of a read that needed more.

#include "reader_limits.h"

#include <cstdint>
#include <exception>
#include <string>

namespace nuvro {

// Whether the engine's own memory for a page cache of pages pages, as a database's header may
// ask, fits the allowance. The engine reserves the cache's pages in one mapping at the attach
// and touches only those it reads (a few for the company query), but it writes about 600 bytes
// of its own for every page at once (measured: 300,000 pages of 8 KiB, 2.3 GiB reserved, held
// 190 MiB resident). So the pages themselves are no measure of what a read uses; the
// bookkeeping is, and a header that asks for more of it than half the allowance (a damaged one
// asks for 4 billion pages) fails before the engine sees it, the same wherever it is read.
bool PageCacheFits(std::uint32_t pages);

// The memory the engine reserves for a header's page cache and leaves untouched but for the
// pages a read reads: the reader's memory bound for a read counts beyond it
// (AllowPageCacheReservation).
std::uint64_t PageCacheReservation(std::uint32_t pages, std::uint32_t pageSize);

// True when error says that memory ran out: the engine's messages for it, or std::bad_alloc.
bool RanOutOfMemory(const std::exception& error);

// "The database engine ran out of memory while reading PATH (more than 2048 MiB)".
std::string OutOfMemoryMessage(const std::string& path);

} // namespace nuvro
