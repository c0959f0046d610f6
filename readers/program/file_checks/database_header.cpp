#include "database_header.h"

#include "header_page_layout.h"

#include <cstring>

namespace nuvro {

namespace {

using namespace header_page;

constexpr std::size_t CryptPluginBytes = DatabaseHeaderBytes - CryptPluginOffset;

// The major version of the structure the engine reads, with the flag Firebird sets in it. The
// engine refuses the file, before anything else in it counts, when the flag is not set; a
// header without it is looked at all the same.
constexpr std::uint16_t OdsMajorMask = 0x7FFF;
constexpr std::uint16_t EngineOdsMajor = 12;

} // namespace

std::optional<TDatabaseHeader> ParseDatabaseHeader(std::string_view bytes) {
    if (bytes.size() < DatabaseHeaderBytes ||
        static_cast<unsigned char>(bytes[TypeOffset]) != HeaderPageType ||
        (ValueAt<std::uint16_t>(bytes, OdsVersionOffset) & OdsMajorMask) != EngineOdsMajor) {
        return std::nullopt;
    }
    TDatabaseHeader header;
    header.PageSize = ValueAt<std::uint16_t>(bytes, PageSizeOffset);
    header.PageBuffers = ValueAt<std::uint32_t>(bytes, PageBuffersOffset);
    header.PagesTablePage = ValueAt<std::uint32_t>(bytes, PagesTableOffset);
    const std::string_view plugin = bytes.substr(CryptPluginOffset, CryptPluginBytes);
    const std::size_t end = plugin.find('\0');
    header.CryptPluginEnds = end != std::string_view::npos;
    header.CryptPlugin = plugin.substr(0, end);
    return header;
}

std::optional<TPageStart> ParsePageStart(std::string_view bytes) {
    if (bytes.size() < PageStartBytes) {
        return std::nullopt;
    }
    return TPageStart{static_cast<unsigned char>(bytes[TypeOffset]),
                      ValueAt<std::uint32_t>(bytes, PageNumberOffset)};
}

} // namespace nuvro
