#pragma once
// Where Firebird 3 (ODS 12) keeps what the reader looks at on a database file's header page
// (page 0), in the machine's byte order; shared by the checks before the engine opens a file
// and by the test of which files are a database's own.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace nuvro::header_page {

// The page header, on every page.
constexpr std::size_t TypeOffset = 0;
constexpr std::size_t PageNumberOffset = 12;
constexpr unsigned char HeaderPageType = 1;

// The header page's own fields.
constexpr std::size_t PageSizeOffset = 16;
constexpr std::size_t OdsVersionOffset = 18;
constexpr std::size_t PagesTableOffset = 20;
constexpr std::size_t SequenceOffset = 40;
constexpr std::size_t FlagsOffset = 42;
constexpr std::size_t CreationOffset = 44;
constexpr std::size_t CreationBytes = 8;
// Where the entries ("clumplets": a type byte, a length byte and the value) end.
constexpr std::size_t EndOffset = 66;
constexpr std::size_t PageBuffersOffset = 68;
constexpr std::size_t CryptPluginOffset = 88;
constexpr std::size_t EntriesOffset = 132;

// The value of type T at offset; the caller has checked that bytes holds it.
template <typename T> T ValueAt(std::string_view bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

} // namespace nuvro::header_page
