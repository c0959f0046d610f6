#include "file_descriptor_posix.h"
#include "folder_search.h"
#include "reader_confinement.h"
#include "reader_system_call_filter.h"

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace nuvro {

namespace {

namespace fs = std::filesystem;

// Landlock's interface, as the kernel defines it; written out here because the C library's
// headers may be older than the kernel the reader runs on.
constexpr std::uint64_t FsExecute = 1ULL << 0;
constexpr std::uint64_t FsWriteFile = 1ULL << 1;
constexpr std::uint64_t FsReadFile = 1ULL << 2;
constexpr std::uint64_t FsReadDir = 1ULL << 3;
constexpr std::uint64_t FsRemoveDir = 1ULL << 4;
constexpr std::uint64_t FsRemoveFile = 1ULL << 5;
constexpr std::uint64_t FsMakeRegular = 1ULL << 8;
constexpr std::uint64_t FsRefer = 1ULL << 13;
constexpr std::uint64_t FsTruncate = 1ULL << 14;
constexpr std::uint64_t FsIoctlDev = 1ULL << 15;
// The rights of the first interface, then what each later one added.
constexpr std::uint64_t FsRightsOfAbi1 = (1ULL << 13) - 1;
// The rights that make sense for a file (the others are about a folder's entries).
constexpr std::uint64_t FsFileRights =
    FsExecute | FsWriteFile | FsReadFile | FsTruncate | FsIoctlDev;
constexpr std::uint64_t NetBindTcp = 1ULL << 0;
constexpr std::uint64_t NetConnectTcp = 1ULL << 1;
constexpr std::uint64_t ScopeAbstractUnixSocket = 1ULL << 0;
constexpr std::uint64_t ScopeSignal = 1ULL << 1;
constexpr unsigned CreateRulesetVersion = 1U << 0;
constexpr int RulePathBeneath = 1;
constexpr int RuleNetPort = 2;

struct TRulesetAttributes {
    std::uint64_t HandledAccessFs = 0;
    std::uint64_t HandledAccessNet = 0;
    std::uint64_t Scoped = 0;
};

struct __attribute__((packed)) TPathBeneathRule {
    std::uint64_t AllowedAccess = 0;
    std::int32_t ParentFd = -1;
};

struct TNetPortRule {
    std::uint64_t AllowedAccess = 0;
    std::uint64_t Port = 0;
};

// The Landlock interface the kernel offers: 0 when it has none (or it is turned off).
int LandlockAbi() {
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, CreateRulesetVersion);
    return abi > 0 ? static_cast<int>(abi) : 0;
}

std::uint64_t FsRightsOf(int abi) {
    std::uint64_t rights = FsRightsOfAbi1;
    rights |= abi >= 2 ? FsRefer : 0;
    rights |= abi >= 3 ? FsTruncate : 0;
    rights |= abi >= 5 ? FsIoctlDev : 0;
    return rights;
}

// A Landlock ruleset being filled: every right of the kernel's interface is refused but those
// allowed below.
class TRuleset {
public:
    explicit TRuleset(int abi) : fsRights_(FsRightsOf(abi)) {
        TRulesetAttributes attributes;
        attributes.HandledAccessFs = fsRights_;
        std::size_t size = sizeof attributes.HandledAccessFs;
        if (abi >= 4) {
            attributes.HandledAccessNet = NetBindTcp | NetConnectTcp;
            size += sizeof attributes.HandledAccessNet;
        }
        if (abi >= 6) {
            attributes.Scoped = ScopeAbstractUnixSocket | ScopeSignal;
            size += sizeof attributes.Scoped;
        }
        ruleset_ = TFileDescriptor(
            static_cast<int>(syscall(SYS_landlock_create_ruleset, &attributes, size, 0U)));
    }

    bool Made() const { return ruleset_.Get() >= 0; }

    // Allows access beneath path (a folder) or to path (a file); nothing when it is not there.
    void AllowPath(const fs::path& path, std::uint64_t access) { Allow(path, access, false); }

    // Allows access to path when it is a regular file, after following links; nothing for a
    // folder, a device or anything else it leads to. Judged on what was opened, so a link
    // changed in the meantime grants no more.
    void AllowRegularFile(const fs::path& path, std::uint64_t access) { Allow(path, access, true); }

    void AllowConnect(std::uint16_t port) {
        TNetPortRule rule{NetConnectTcp, port};
        syscall(SYS_landlock_add_rule, ruleset_.Get(), RuleNetPort, &rule, 0U);
    }

    bool Enforce() { return syscall(SYS_landlock_restrict_self, ruleset_.Get(), 0U) == 0; }

private:
    void Allow(const fs::path& path, std::uint64_t access, bool regularFileOnly) {
        const TFileDescriptor place(open(path.c_str(), O_PATH | O_CLOEXEC));
        struct stat status {};
        if (place.Get() < 0 || fstat(place.Get(), &status) != 0 ||
            (regularFileOnly && !S_ISREG(status.st_mode))) {
            return;
        }
        TPathBeneathRule rule;
        rule.AllowedAccess = access & fsRights_ & (S_ISDIR(status.st_mode) ? ~0ULL : FsFileRights);
        rule.ParentFd = place.Get();
        syscall(SYS_landlock_add_rule, ruleset_.Get(), RulePathBeneath, &rule, 0U);
    }

    std::uint64_t fsRights_;
    TFileDescriptor ruleset_;
};

constexpr std::uint64_t ReadOnly = FsReadFile | FsReadDir;
constexpr std::uint64_t ReadWrite = FsReadFile | FsWriteFile | FsReadDir;

// The files of the engine and of what it loads: the libraries, their data and configuration
// (ICU, the character set converters, the time zones), the engine's messages and settings, and
// the site's configuration wherever its files are. Nothing else in /etc: the launcher's own
// settings (with the database password) are there.
void AllowEngineFiles(TRuleset& ruleset, const TReaderAllowance& allowance) {
    for (const char* folder :
         {"/usr", "/lib", "/lib64", "/lib32", "/libx32", "/etc/firebird", "/opt/firebird"}) {
        ruleset.AllowPath(folder, ReadOnly);
    }
    for (const fs::path& path : allowance.ReadablePaths) {
        ruleset.AllowPath(path, ReadOnly);
    }
    // The engine finds an included file by listing each folder from the root down to it, and
    // a rule for a folder holds for all beneath it: listing, never reading, everything.
    if (allowance.ListsEveryFolder) {
        ruleset.AllowPath("/", FsReadDir);
    }
    for (const char* file :
         {"/etc/ld.so.cache", "/etc/localtime", "/etc/nsswitch.conf", "/etc/passwd", "/etc/group",
          "/etc/hosts", "/etc/host.conf", "/etc/gai.conf", "/etc/services", "/etc/protocols"}) {
        ruleset.AllowPath(file, ReadOnly);
    }
    // The process's own /proc entries and the count of processors, which the engine reads.
    ruleset.AllowPath("/proc/self", ReadOnly);
    ruleset.AllowPath("/sys/devices/system/cpu", ReadOnly);
    ruleset.AllowPath("/dev/null", ReadWrite | FsIoctlDev);
    ruleset.AllowPath("/dev/urandom", FsReadFile);
    ruleset.AllowPath("/dev/random", FsReadFile);
}

// The data folder, where the engine opens each database, and the company files that links
// listed there lead to in other folders: only links the launcher lists (named as company files)
// and only to regular files, with a file's rights. A link to a folder would otherwise grant
// everything beneath it (a home folder's keys), and one to another file that file, which no
// list ever hands the reader. Read alone where the opener of outside files opens the files the
// engine writes (reader_allowance.h).
void AllowDataFolder(TRuleset& ruleset, const TReaderAllowance& allowance) {
    const std::uint64_t fileRights =
        allowance.WritesDataFolder ? FsReadFile | FsWriteFile : FsReadFile;
    ruleset.AllowPath(allowance.DataFolder, allowance.WritesDataFolder ? ReadWrite : ReadOnly);
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(allowance.DataFolder, ignored)) {
        if (entry.is_symlink(ignored) &&
            MatchesCompanyFilePattern(entry.path().filename().string())) {
            ruleset.AllowRegularFile(entry.path(), fileRights);
        }
    }
}

// The engine's lock folder, and the reader's own folder with its temporary folder, all of them;
// the parent of the reader's folder only for removing that when the reader ends (std::filesystem
// tries unlink before rmdir, and takes the refusal of the first for an error). Other folders
// where sorts spill, for the engine's files there.
void AllowEngineFolders(TRuleset& ruleset, const TReaderAllowance& allowance) {
    for (const fs::path& folder : {allowance.LockFolder, allowance.ReaderFolder}) {
        if (folder.is_absolute()) {
            ruleset.AllowPath(folder, ~0ULL);
        }
    }
    if (allowance.ReaderFolder.is_absolute()) {
        ruleset.AllowPath(allowance.ReaderFolder.parent_path(), FsRemoveDir | FsRemoveFile);
    }
    for (const fs::path& folder : allowance.TemporaryFolders) {
        ruleset.AllowPath(folder, ReadWrite | FsMakeRegular | FsRemoveFile | FsTruncate);
    }
}

} // namespace

std::string ConfineReader(const TReaderAllowance& allowance) {
    std::string missing;
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    const int abi = LandlockAbi();
    // The interface whose rules hold, 0 where none do: the filter refuses what they cannot.
    int enforced = 0;
    TRuleset ruleset(abi);
    if (abi == 0 || !ruleset.Made()) {
        missing = "files and connections are not confined (the kernel has no Landlock)";
    } else {
        AllowEngineFiles(ruleset, allowance);
        AllowDataFolder(ruleset, allowance);
        AllowEngineFolders(ruleset, allowance);
        if (abi < 4) {
            missing = "connections are not confined to the server's port (Landlock " +
                      std::to_string(abi) + " of the kernel has no network rules)";
        } else if (allowance.ServerPort) {
            ruleset.AllowConnect(*allowance.ServerPort);
        }
        if (ruleset.Enforce()) {
            enforced = abi;
        } else {
            missing = "files and connections are not confined (Landlock refused the rules)";
        }
    }
    if (!LoadReaderSystemCallFilter(enforced)) {
        missing += std::string(missing.empty() ? "" : "; ") +
                   "programs and sockets are not confined (seccomp refused its filter)";
    }
    return missing;
}

} // namespace nuvro
