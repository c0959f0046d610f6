/*
 * Copies the site's paths and port, the lock folders and the first file's folder into one value,
 * checking none of them.
 */
#include "reader_allowance.h"

namespace nuvro {

TReaderAllowance ReaderAllowance(const TEngineSite& site, const TEngineLockFolder& locks,
                                 const std::string& firstPath) {
    // WritesDataFolder is not set below, so it leaves here as its default, true.
    TReaderAllowance allowance;
    allowance.ReadablePaths.push_back(site.Root);
    allowance.ReadablePaths.insert(allowance.ReadablePaths.end(), site.Configuration.Files.begin(),
                                   site.Configuration.Files.end());
    allowance.ListsEveryFolder = site.Configuration.Includes;
    // Taken from the text alone, following no link: /data/a.fdb gives /data, and a bare a.fdb
    // gives an empty path.
    allowance.DataFolder = std::filesystem::path(firstPath).parent_path();
    allowance.LockFolder = locks.LockFolder();
    allowance.ReaderFolder = locks.ReaderFolder();
    allowance.TemporaryFolders = site.TemporaryFolders;
    allowance.ServerPort = site.ServerPort;
    return allowance;
}

} // namespace nuvro
