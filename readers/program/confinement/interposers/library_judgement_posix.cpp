#include "file_descriptor_posix.h"
#include "library_judgement.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace nuvro {

namespace {

namespace fs = std::filesystem;

// The real path of a folder; nothing for one that is missing or is the root, beneath which
// everything is.
std::vector<fs::path> RealFolders(const std::vector<fs::path>& folders) {
    std::vector<fs::path> real;
    for (const fs::path& folder : folders) {
        std::error_code error;
        fs::path path = fs::canonical(folder, error);
        if (!error && fs::is_directory(path, error) && path != path.root_path()) {
            real.push_back(std::move(path));
        }
    }
    return real;
}

// Both real paths: no "..", no link, no trailing "/".
bool IsBeneath(const fs::path& path, const fs::path& folder) {
    const std::string& file = path.native();
    const std::string& prefix = folder.native();
    return file.size() > prefix.size() && file.starts_with(prefix) && file[prefix.size()] == '/';
}

bool IsWithin(const fs::path& path, const std::vector<fs::path>& folders) {
    for (const fs::path& folder : folders) {
        if (path == folder || IsBeneath(path, folder)) {
            return true;
        }
    }
    return false;
}

// The path the kernel has for an open descriptor: the file itself, whatever name or link led to
// it, and wherever it was moved since.
fs::path PathOfDescriptor(int descriptor) {
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    std::string path(4096, '\0');
    const ssize_t length = readlink(link.c_str(), path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return {};
    }
    path.resize(static_cast<std::size_t>(length));
    return path;
}

// Opens without reading (O_PATH): no FIFO or device is waited on, no right to read is needed.
TFileDescriptor OpenPlace(int folder, const fs::path& path, int flags = 0) {
    return TFileDescriptor(openat(folder, path.c_str(), O_PATH | O_CLOEXEC | flags));
}

// Judges the entry named entry of the open folder.
TLibraryJudgement Judge(const std::string& name, const TFileDescriptor& folder,
                        const fs::path& entry, const TLibraryFolders& folders) {
    const TFileDescriptor file =
        folder.Get() >= 0 ? OpenPlace(folder.Get(), entry) : TFileDescriptor();
    if (file.Get() < 0) {
        return {{}, {}, name + ": cannot open shared object file: " + std::strerror(errno)};
    }
    const fs::path real = PathOfDescriptor(file.Get());
    const fs::path realFolder = PathOfDescriptor(folder.Get());
    struct stat status {};
    if (!real.is_absolute() || !realFolder.is_absolute() || fstat(file.Get(), &status) != 0) {
        return {{}, {}, name + ": not loaded: its real path is unknown (is /proc mounted?)"};
    }
    if (!S_ISREG(status.st_mode)) {
        return {real, {}, name + ": not loaded: " + real.string() + " is not a regular file"};
    }
    for (const fs::path& refused : folders.Refused) {
        if (IsBeneath(real, refused)) {
            return {real,
                    {},
                    name + ": not loaded: " + real.string() + " is in the data folder " +
                        refused.string()};
        }
    }
    if (!IsWithin(real, folders.Allowed)) {
        return {real,
                {},
                name + ": not loaded: " + real.string() +
                    " is outside the system's and the database engine's library folders"};
    }
    // Only whoever may write the allowed folders can change what the entry leads to there.
    const bool folderAllowed =
        IsWithin(realFolder, folders.Allowed) && !IsWithin(realFolder, folders.Refused);
    return {real, folderAllowed ? realFolder / entry : real, {}};
}

} // namespace

TLibraryFolders MakeLibraryFolders(const std::vector<fs::path>& allowed,
                                   const std::vector<fs::path>& refused,
                                   std::vector<fs::path> search) {
    return {RealFolders(allowed), RealFolders(refused), std::move(search)};
}

std::vector<fs::path> SystemLibraryFolders() {
    return {"/lib",     "/lib32",     "/lib64",     "/libx32",
            "/usr/lib", "/usr/lib32", "/usr/lib64", "/usr/libx32"};
}

std::vector<fs::path> EngineLibraryFolders(const fs::path& clientLibrary,
                                           const std::string& firebirdRoot) {
    const fs::path folder = clientLibrary.parent_path();
    const fs::path root =
        fs::path(firebirdRoot).is_absolute() ? fs::path(firebirdRoot) : folder.parent_path();
    return {folder, root / "lib", root / "plugins", root / "intl", root / "UDF"};
}

TLibraryJudgement JudgeLibrary(const std::string& name, const TLibraryFolders& folders) {
    if (name.find('/') != std::string::npos) {
        const fs::path path = name;
        const TFileDescriptor folder = OpenPlace(AT_FDCWD, path.parent_path(), O_DIRECTORY);
        if (folder.Get() < 0) {
            return {{}, {}, name + ": cannot open shared object file: " + std::strerror(errno)};
        }
        return Judge(name, folder, path.filename(), folders);
    }
    // The engine asks for hundreds of ICU versions that are not there: one call for each folder
    // that has not got one, as the loader itself spends.
    for (const fs::path& search : folders.Search) {
        if (faccessat(AT_FDCWD, (search / name).c_str(), F_OK, 0) == 0) {
            return Judge(name, OpenPlace(AT_FDCWD, search, O_DIRECTORY), name, folders);
        }
    }
    return {{}, {}, name + ": cannot open shared object file: " + std::strerror(ENOENT)};
}

} // namespace nuvro
