#include "page_cache_request.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace nuvro {

namespace {

// The header page (page 0) as Firebird 3 lays it out, in the machine's byte order: its page
// type, page size, on-disk structure version and page cache size.
constexpr std::size_t TypeOffset = 0;
constexpr std::size_t PageSizeOffset = 16;
constexpr std::size_t OdsVersionOffset = 18;
constexpr std::size_t PageBuffersOffset = 68;
constexpr std::size_t HeaderBytes = PageBuffersOffset + 4;

constexpr unsigned char HeaderPageType = 1;
// The major version of the structure the engine reads, with the flag Firebird sets in it.
constexpr std::uint16_t OdsMajorMask = 0x7FFF;
constexpr std::uint16_t EngineOdsMajor = 12;
constexpr std::uint32_t MinPageSize = 1024;
constexpr std::uint32_t MaxPageSize = 16384;

template <typename T> T ValueAt(const std::array<char, HeaderBytes>& bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

} // namespace

std::optional<TPageCacheRequest> ReadPageCacheRequest(const std::string& path) {
    // The path is UTF-8, as the client is told; a narrow path would be the ANSI code page's on
    // Windows.
    const std::u8string_view name(reinterpret_cast<const char8_t*>(path.data()), path.size());
    std::ifstream file(std::filesystem::path(name), std::ios::binary);
    std::array<char, HeaderBytes> bytes{};
    if (!file.read(bytes.data(), bytes.size())) {
        return std::nullopt;
    }
    const auto pageSize = ValueAt<std::uint16_t>(bytes, PageSizeOffset);
    const auto odsVersion = ValueAt<std::uint16_t>(bytes, OdsVersionOffset);
    if (static_cast<unsigned char>(bytes[TypeOffset]) != HeaderPageType ||
        (odsVersion & OdsMajorMask) != EngineOdsMajor || pageSize < MinPageSize ||
        pageSize > MaxPageSize) {
        return std::nullopt;
    }
    return TPageCacheRequest{ValueAt<std::uint32_t>(bytes, PageBuffersOffset), pageSize};
}

} // namespace nuvro
