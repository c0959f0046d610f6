#include "database_file_checks.h"

#include "database_file.h"

#include <algorithm>
#include <stdexcept>

namespace nuvro {

namespace {

bool PluginNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// The name as a message may show it: printable ASCII as it is, every other byte as \xHH.
std::string Shown(std::string_view bytes) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string shown;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            shown += {'\\', 'x', Hex[byte >> 4], Hex[byte & 0xF]};
        }
    }
    return shown;
}

[[noreturn]] void ThrowDamaged(const std::string& path, const std::string& reason) {
    throw std::runtime_error("The database file " + path + " is damaged: " + reason);
}

// The size and the first pages must be those of the header's page size; else the engine, which
// takes the page size from the header, can wait on itself without end (seen with a 4 KiB
// database whose header says 8 or 16 KiB).
void CheckPageLayout(const std::string& path, const TDatabaseFile& file,
                     const TDatabaseHeader& header) {
    const std::uint64_t pageSize = header.PageSize;
    if (pageSize == 0) {
        return;
    }
    const std::string pages = " pages of " + std::to_string(pageSize) + " bytes";
    if (file.Size() % pageSize != 0) {
        ThrowDamaged(path, "its size of " + std::to_string(file.Size()) +
                               " bytes is not a whole number of" + pages);
    }
    const std::uint64_t count = file.Size() / pageSize;
    if (count < 2 || header.PagesTablePage >= count) {
        ThrowDamaged(path, "it ends before page " +
                               std::to_string(std::max<std::uint64_t>(header.PagesTablePage, 1)) +
                               ", which its header needs (it holds " + std::to_string(count) +
                               pages + ")");
    }
    const std::optional<TPageStart> second = ParsePageStart(file.ReadAt(pageSize, PageStartBytes));
    if (!second || second->Type != PageInventoryType || second->Number != 1) {
        ThrowDamaged(path, "its second page is not where its header's page size of " +
                               std::to_string(pageSize) + " bytes puts it");
    }
}

} // namespace

bool PlainPluginName(const TDatabaseHeader& header) {
    const std::string& name = header.CryptPlugin;
    if (!header.CryptPluginEnds || name.find("..") != std::string::npos) {
        return false;
    }
    for (const char c : name) {
        if (!PluginNameCharacter(c)) {
            return false;
        }
    }
    return true;
}

TCheckedDatabaseFile CheckDatabaseFile(const std::string& path) {
    std::optional<TDatabaseFile> file = TDatabaseFile::Open(path);
    if (!file || file->Kind() == TFileKind::Folder) {
        return {};
    }
    if (file->Kind() == TFileKind::Other) {
        throw std::runtime_error("The database file " + path + " is not a regular file");
    }
    std::optional<TDatabaseHeader> header =
        ParseDatabaseHeader(file->ReadAt(0, DatabaseHeaderBytes));
    if (!header) {
        return {std::move(file), std::nullopt};
    }
    // First: the engine loads the plugin while it opens the file, before it reads any other page.
    if (!PlainPluginName(*header)) {
        throw std::runtime_error("The database file " + path +
                                 " names an encryption plugin that is not a plain name: \"" +
                                 Shown(header->CryptPlugin) + "\"");
    }
    CheckPageLayout(path, *file, *header);
    return {std::move(file), std::move(header)};
}

} // namespace nuvro
