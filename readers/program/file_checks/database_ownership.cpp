#include "database_ownership.h"

#include "header_page_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace nuvro {

namespace {

using namespace header_page;

// nbackup's state in the header's flags: locked or merging.
constexpr std::uint16_t BackupStateMask = 0x0C00;

// The header page's entries that tie a file to its database.
constexpr unsigned char EntryEnd = 0;
constexpr unsigned char RootFileNameEntry = 1;
constexpr unsigned char DifferenceFileEntry = 6;
constexpr unsigned char BackupGuidEntry = 7;
// The engine's name for the difference file of a database that names none: the database's own
// name with this after it.
constexpr std::string_view DefaultDifferenceSuffix = ".delta";

struct THeaderPage {
    std::uint16_t PageSize = 0;
    std::uint16_t OdsVersion = 0;
    std::uint16_t Sequence = 0;
    std::uint16_t Flags = 0;
    std::string_view Creation;
    std::string_view Page;

    // The value of the first entry of type, or nothing.
    std::optional<std::string_view> Entry(unsigned char type) const {
        const std::size_t end =
            std::min<std::size_t>(ValueAt<std::uint16_t>(Page, EndOffset), Page.size());
        for (std::size_t at = EntriesOffset; at + 2 <= end;) {
            const auto entryType = static_cast<unsigned char>(Page[at]);
            const auto length = static_cast<unsigned char>(Page[at + 1]);
            if (entryType == EntryEnd || at + 2 + length > end) {
                return std::nullopt;
            }
            if (entryType == type) {
                return Page.substr(at + 2, length);
            }
            at += 2 + length;
        }
        return std::nullopt;
    }
};

// The header page at the start of page, which is taken as pageSize bytes at most; nothing when
// it is no header page.
std::optional<THeaderPage> HeaderPageIn(std::string_view page) {
    if (page.size() < EntriesOffset || static_cast<unsigned char>(page[0]) != HeaderPageType) {
        return std::nullopt;
    }
    THeaderPage header;
    header.PageSize = ValueAt<std::uint16_t>(page, PageSizeOffset);
    header.OdsVersion = ValueAt<std::uint16_t>(page, OdsVersionOffset);
    header.Sequence = ValueAt<std::uint16_t>(page, SequenceOffset);
    header.Flags = ValueAt<std::uint16_t>(page, FlagsOffset);
    header.Creation = page.substr(CreationOffset, CreationBytes);
    header.Page = page.substr(0, std::min<std::size_t>(page.size(), header.PageSize));
    return header;
}

bool IsOwnShadow(const THeaderPage& database, const THeaderPage& candidate,
                 const std::function<bool(const std::string&)>& isTheDatabase) {
    const auto root = candidate.Entry(RootFileNameEntry);
    return root && candidate.Creation == database.Creation && isTheDatabase(std::string(*root));
}

bool IsOwnDifferenceFile(const THeaderPage& database, std::string_view candidate) {
    const auto guid = database.Entry(BackupGuidEntry);
    if ((database.Flags & BackupStateMask) == 0 || !guid || guid->empty() ||
        HeaderPageIn(candidate)) {
        return false;
    }
    for (std::size_t page = 1; page < OwnedFilePagesLooked; ++page) {
        const std::size_t at = page * database.PageSize;
        if (at >= candidate.size()) {
            break;
        }
        const auto copy = HeaderPageIn(candidate.substr(at, database.PageSize));
        if (copy && copy->Creation == database.Creation && copy->Entry(BackupGuidEntry) == guid) {
            return true;
        }
    }
    return false;
}

} // namespace

bool IsOwnDatabaseFile(std::string_view databaseHeader, std::string_view name,
                       std::string_view candidate,
                       const std::function<bool(const std::string& name)>& isTheDatabase) {
    const auto database = HeaderPageIn(databaseHeader);
    if (!database || database->PageSize == 0) {
        return false;
    }
    // While the database is locked or merged its difference file is opened: by the name its
    // header gives, else by the engine's own. A file by that name is judged as one alone.
    if ((database->Flags & BackupStateMask) != 0) {
        const auto differenceFile = database->Entry(DifferenceFileEntry);
        if (differenceFile ? name == *differenceFile : name.ends_with(DefaultDifferenceSuffix)) {
            return IsOwnDifferenceFile(*database, candidate);
        }
    }
    const auto header = HeaderPageIn(candidate);
    if (!header) {
        return false;
    }
    if (header->PageSize != database->PageSize || header->OdsVersion != database->OdsVersion) {
        return false;
    }
    if (header->Entry(RootFileNameEntry)) {
        return IsOwnShadow(*database, *header, isTheDatabase);
    }
    return header->Sequence > 0;
}

std::optional<std::string> DifferenceFileOf(std::string_view databaseHeader,
                                            const std::string& path) {
    const auto database = HeaderPageIn(databaseHeader);
    if (!database || (database->Flags & BackupStateMask) == 0) {
        return std::nullopt;
    }
    if (const auto named = database->Entry(DifferenceFileEntry)) {
        return std::string(*named);
    }
    return path + std::string(DefaultDifferenceSuffix);
}

} // namespace nuvro
