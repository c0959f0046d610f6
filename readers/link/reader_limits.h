#pragma once
// The bounds that the launcher and its readers both hold to.

#include <cstddef>
#include <cstdint>

namespace nuvro {

// Message bodies above this are refused both ways: a path, a trade name or an error text is
// far shorter, and a reader never needs to hold more than one message.
inline constexpr std::size_t MaxMessageBodySize = 64 * 1024;

// The longest failure text a reader sends: the failure's one field fills the body but for its
// length. A reader cuts a longer one to fit.
inline constexpr std::size_t MaxFailureTextSize = MaxMessageBodySize - 4;

// What a reader may take beyond what it holds at its start: the reader bounds itself on Linux,
// the launcher's job object bounds it on Windows. Measured on Linux: a normal read holds about
// 55 MiB of data (18 MiB resident); a database whose header asks for a page cache of 50,000
// pages of 8 KiB about 460 MiB, and one of 200,000 pages 1.7 GiB (the cache is reserved in
// full, little of it is touched); a damaged header can ask for terabytes.
inline constexpr std::uint64_t ReaderMemoryAllowance = std::uint64_t{2} << 30;

} // namespace nuvro
