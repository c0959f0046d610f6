#pragma once
// The pages at the start of a Firebird 3 database file, as the engine takes them: what the reader
// reads of a file before the engine opens it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nuvro {

// The bytes of the header page that are read: up to the end of the encryption plugin's name.
inline constexpr std::size_t DatabaseHeaderBytes = 120;
// The bytes at the start of every page that give its type and its number.
inline constexpr std::size_t PageStartBytes = 16;

struct TDatabaseHeader {
    std::uint32_t PageSize = 0;
    // The page cache the header asks for (0: the engine's default).
    std::uint32_t PageBuffers = 0;
    // The page that holds the first pointer page of the table of the database's pages: the
    // engine reads it at every attach.
    std::uint32_t PagesTablePage = 0;
    // The name field of the encryption plugin, up to its first NUL; all of the field when it has
    // none (the engine would read on past it).
    std::string CryptPlugin;
    bool CryptPluginEnds = true;
};

// The header in bytes, the start of a file; nothing when they are not a header page this engine
// would go on to open the file by (it reports such a file itself).
std::optional<TDatabaseHeader> ParseDatabaseHeader(std::string_view bytes);

// The page inventory, the page after the header in every database.
inline constexpr unsigned char PageInventoryType = 2;

struct TPageStart {
    unsigned char Type = 0;
    std::uint32_t Number = 0;
};

// The type and the number that the first PageStartBytes of bytes give a page.
std::optional<TPageStart> ParsePageStart(std::string_view bytes);

} // namespace nuvro
