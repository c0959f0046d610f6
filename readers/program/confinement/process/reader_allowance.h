#pragma once
// What a confined reader may touch, as data: worked out once from the site's engine, the
// reader's own folders and the folder of the first file it reads, and handed to the confinement
// (reader_confinement.h), which adds only the system's and the engine's own files.

#include "engine_lock_folder.h"
#include "engine_site.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nuvro {

struct TReaderAllowance {
    // Read, beneath a folder or a file: the engine's root and the site's configuration files.
    std::vector<std::filesystem::path> ReadablePaths;
    // True when the engine must open and list every folder from the root down (the site's
    // configuration includes files): file names then stay visible, never their contents.
    bool ListsEveryFolder = false;
    // The folder of the company files: its files read, and the company files its links lead to.
    std::filesystem::path DataFolder;
    // Whether the reader writes those files itself. Where its opener of outside files runs, the
    // opener opens them for writing, one owner's files alone, and code run inside the reader
    // cannot write another account's company.
    bool WritesDataFolder = true;
    // The engine's lock folder: everything in it.
    std::filesystem::path LockFolder;
    // The reader's own folder, with its temporary folder: everything in it, and removing it.
    std::filesystem::path ReaderFolder;
    // Other folders where the engine's sorts spill (the site's TempDirectories): making, using
    // and removing files there.
    std::vector<std::filesystem::path> TemporaryFolders;
    // The port of the site's server on the loopback; nothing where there is none.
    std::optional<std::uint16_t> ServerPort;
};

// What a reader of the site, with the engine folders of locks, may touch once firstPath is the
// first file it reads.
TReaderAllowance ReaderAllowance(const TEngineSite& site, const TEngineLockFolder& locks,
                                 const std::string& firstPath);

} // namespace nuvro
