#include "client_library.h"
#include "engine_lock_folder.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <linux/magic.h>
#include <optional>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace nuvro {

namespace {

namespace fs = std::filesystem;

constexpr const char* LockFolderVariable = "FIREBIRD_LOCK";
constexpr const char* TemporaryFolderVariable = "FIREBIRD_TMP";
// A reader's folder is "nuvro-reader-PID-START": its process id and that process's start time,
// which together name one process even after the id is reused.
constexpr std::string_view ReaderFolderPrefix = "nuvro-reader-";

[[noreturn]] void ThrowFolderError(const fs::path& folder, int error) {
    throw std::runtime_error("Unable to make the database engine's lock folder " + folder.string() +
                             ": " + std::strerror(error));
}

// The start time of process pid in clock ticks after boot; nothing when it cannot be read
// (no such process, or no /proc).
std::optional<std::string> StartTimeOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
    // The program name, in parentheses, may hold anything; the start time is the 20th field
    // after it.
    const std::size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(text.substr(nameEnd + 1));
    std::string field;
    for (int i = 0; i < 20; ++i) {
        if (!(fields >> field)) {
            return std::nullopt;
        }
    }
    return field;
}

// True when the reader that named its folder name has ended: its process is gone, or its id
// now belongs to a process started at another time. A name of another form is not a reader's.
bool OfEndedReader(std::string_view name) {
    if (!name.starts_with(ReaderFolderPrefix)) {
        return false;
    }
    name.remove_prefix(ReaderFolderPrefix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos) {
        return false;
    }
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
    if (error != std::errc() || end != name.data() + dash || pid <= 0) {
        return false;
    }
    if (kill(pid, 0) != 0 && errno == ESRCH) {
        return true;
    }
    const std::optional<std::string> started = StartTimeOf(pid);
    return started && *started != name.substr(dash + 1);
}

// True when path is a folder (not a link) of the user's own, whose content nobody else can
// change while it is removed.
bool OwnFolder(const fs::path& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == geteuid() && (status.st_mode & 022) == 0;
}

// Only the user's own folders are removed: a FIREBIRD_LOCK folder may be shared with other
// users. Another reader may be sweeping the same folder: what it removed first is no error.
void SweepEndedReaders(const fs::path& base) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(base, ignored)) {
        if (OfEndedReader(entry.path().filename().string()) && OwnFolder(entry.path())) {
            fs::remove_all(entry.path(), ignored);
        }
    }
}

// Makes folder (mode 0700) unless it is there, and makes sure it is a folder of the user's
// own that nobody else may enter, not a link someone else put in a shared folder.
void MakeOwnFolder(const fs::path& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        ThrowFolderError(folder, errno);
    }
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0) {
        ThrowFolderError(folder, errno);
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid() || (status.st_mode & 077) != 0) {
        throw std::runtime_error("The database engine's lock folder " + folder.string() +
                                 " is not a folder of the user's own that others cannot enter");
    }
}

// True when folder is a memory file system: the engine makes and removes two lock files of
// 1 MiB at every attach, which costs about 1.5 ms of the kernel's time a file on a disk.
bool InMemory(const char* folder) {
    struct statfs system {};
    return statfs(folder, &system) == 0 && system.f_type == TMPFS_MAGIC;
}

// The folder that holds the readers' folders: the one FIREBIRD_LOCK named when the reader
// started (the site's), when it was set; else one in the user's runtime folder, else one of the
// user's in the machine's shared memory folder where that is in memory, else one of the user's
// in the temporary folder.
fs::path BaseFolder(const TEngineSite& site) {
    if (!site.GivenLockFolder.empty()) {
        return site.GivenLockFolder;
    }
    fs::path base;
    const std::string ownName = "nuvro-engine-locks-" + std::to_string(geteuid());
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && *runtime == '/') {
        base = fs::path(runtime) / "nuvro-engine-locks";
    } else if (InMemory("/dev/shm")) {
        base = fs::path("/dev/shm") / ownName;
    } else {
        std::error_code noTemporary;
        fs::path temporary = fs::temp_directory_path(noTemporary);
        if (noTemporary) {
            temporary = "/tmp";
        }
        base = temporary / ownName;
    }
    MakeOwnFolder(base);
    return base;
}

// Shuts down the engine of the client library, when it is loaded: it closes what it still has
// open (a database, its lock table) and ends its threads, which would otherwise go on until the
// process exits, past the removal of their folders.
void ShutDownEngine() {
    void* const client = dlopen(DefaultClientLibraryFileName, RTLD_NOW | RTLD_NOLOAD);
    if (client == nullptr) {
        return;
    }
    using TShutdown = int (*)(unsigned int timeoutMilliseconds, int reason);
    // fb_shutrsn_app_stopped of ibase.h.
    constexpr int ApplicationStopped = -3;
    if (const auto shutdown = reinterpret_cast<TShutdown>(dlsym(client, "fb_shutdown"))) {
        shutdown(5000, ApplicationStopped);
    }
    dlclose(client);
}

} // namespace

TEngineLockFolder::TEngineLockFolder(const TEngineSite& site) {
    const fs::path base = BaseFolder(site);
    SweepEndedReaders(base);
    const pid_t self = getpid();
    const fs::path folder = base / (std::string(ReaderFolderPrefix) + std::to_string(self) + "-" +
                                    StartTimeOf(self).value_or("0"));
    if (mkdir(folder.c_str(), 0700) != 0) {
        ThrowFolderError(folder, errno);
    }
    readerFolder_ = folder;
    const fs::path temporary = folder / "tmp";
    if (mkdir(temporary.c_str(), 0700) != 0) {
        ThrowFolderError(temporary, errno);
    }
    // Read by the engine when it starts, which is after this; a site's TempDirectories wins.
    setenv(TemporaryFolderVariable, temporary.c_str(), 1);
    if (SharesEngineLocks(site.Mode)) {
        // The site's folder stays, as it is (FIREBIRD_LOCK inherited, or the engine's
        // default): the site's own processes of that mode share it and may end inside the
        // engine as a reader may.
        lockFolder_ = site.SiteLockFolder();
        return;
    }
    lockFolder_ = folder;
    setenv(LockFolderVariable, folder.c_str(), 1);
}

TEngineLockFolder::~TEngineLockFolder() {
    ShutDownEngine();
    std::error_code ignored;
    fs::remove_all(readerFolder_, ignored);
}

} // namespace nuvro
