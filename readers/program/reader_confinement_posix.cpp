#include "file_descriptor_posix.h"
#include "folder_search.h"
#include "reader_confinement.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <netdb.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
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

// The port the client reaches the local server on: the service the client looks up, else
// Firebird's own.
std::uint16_t FirebirdPort() {
    if (const servent* service = getservbyname("gds_db", "tcp")) {
        return ntohs(static_cast<std::uint16_t>(service->s_port));
    }
    return 3050;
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
// (ICU, the character set converters, the time zones), the engine's messages and settings.
// Nothing else in /etc: the launcher's own settings (with the database password) are there.
void AllowEngineFiles(TRuleset& ruleset) {
    for (const char* folder :
         {"/usr", "/lib", "/lib64", "/lib32", "/libx32", "/etc/firebird", "/opt/firebird"}) {
        ruleset.AllowPath(folder, ReadOnly);
    }
    if (const char* root = std::getenv("FIREBIRD"); root != nullptr && *root == '/') {
        ruleset.AllowPath(root, ReadOnly);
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

// The data folder, where the engine opens each database for reading and writing, and the
// company files that links listed there lead to in other folders: only links the launcher lists
// (named as company files) and only to regular files, with a file's rights. A link to a folder
// would otherwise grant everything beneath it (a home folder's keys), and one to another file
// that file, which no list ever hands the reader.
void AllowDataFolder(TRuleset& ruleset, const fs::path& folder) {
    ruleset.AllowPath(folder, ReadWrite);
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        if (entry.is_symlink(ignored) &&
            MatchesCompanyFilePattern(entry.path().filename().string())) {
            ruleset.AllowRegularFile(entry.path(), FsReadFile | FsWriteFile);
        }
    }
}

// The engine's lock folder, all of it; its parent only for removing it when the reader ends
// (std::filesystem tries unlink before rmdir, and takes the refusal of the first for an error).
// Where the site's engines share their locks the reader keeps the site's folder, which is the
// engine's own default when FIREBIRD_LOCK is not set.
void AllowLockFolder(TRuleset& ruleset) {
    const char* locks = std::getenv("FIREBIRD_LOCK");
    if (locks == nullptr || *locks == '\0') {
        ruleset.AllowPath("/tmp/firebird", ~0ULL);
        return;
    }
    if (*locks != '/') {
        return;
    }
    ruleset.AllowPath(locks, ~0ULL);
    ruleset.AllowPath(fs::path(locks).parent_path(), FsRemoveDir | FsRemoveFile);
}

// No program is started (execve, execveat). Sockets: local ones, the kernel's routing table
// (which name lookups read) and TCP; no UDP, no raw or packet sockets; io_uring, which would
// reach the same calls past this filter, not at all.
bool ForbidProgramsAndOtherSockets() {
    const scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (filter == nullptr) {
        return false;
    }
    bool made = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) == 0;
    const auto refuse = [&](int call, int error, auto... conditions) {
        made = made && seccomp_rule_add(filter, SCMP_ACT_ERRNO(static_cast<std::uint32_t>(error)),
                                        call, sizeof...(conditions), conditions...) == 0;
    };
    refuse(SCMP_SYS(execve), EPERM);
    refuse(SCMP_SYS(execveat), EPERM);
    refuse(SCMP_SYS(io_uring_setup), EPERM);
    for (scmp_datum_t family = 0; family < AF_MAX; ++family) {
        if (family != AF_UNIX && family != AF_INET && family != AF_INET6 && family != AF_NETLINK) {
            refuse(SCMP_SYS(socket), EAFNOSUPPORT, SCMP_A0(SCMP_CMP_EQ, family));
        }
    }
    constexpr scmp_datum_t TypeMask = 0xF;
    for (const scmp_datum_t family : {AF_INET, AF_INET6}) {
        for (scmp_datum_t type = 0; type <= TypeMask; ++type) {
            if (type != SOCK_STREAM) {
                refuse(SCMP_SYS(socket), EPROTONOSUPPORT, SCMP_A0(SCMP_CMP_EQ, family),
                       SCMP_A1(SCMP_CMP_MASKED_EQ, TypeMask, type));
            }
        }
    }
    refuse(SCMP_SYS(socket), EPROTONOSUPPORT, SCMP_A0(SCMP_CMP_EQ, AF_NETLINK),
           SCMP_A2(SCMP_CMP_NE, 0));
    made = made && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return made;
}

} // namespace

std::string ConfineReader(const std::string& firstPath) {
    std::string missing;
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    const std::uint16_t port = FirebirdPort();
    const int abi = LandlockAbi();
    TRuleset ruleset(abi);
    if (abi == 0 || !ruleset.Made()) {
        missing = "files and connections are not confined (the kernel has no Landlock)";
    } else {
        AllowEngineFiles(ruleset);
        AllowDataFolder(ruleset, fs::path(firstPath).parent_path());
        AllowLockFolder(ruleset);
        if (abi >= 4) {
            ruleset.AllowConnect(port);
        } else {
            missing = "connections are not confined to the server's port (Landlock " +
                      std::to_string(abi) + " of the kernel has no network rules)";
        }
        if (!ruleset.Enforce()) {
            missing = "files and connections are not confined (Landlock refused the rules)";
        }
    }
    if (!ForbidProgramsAndOtherSockets()) {
        missing += std::string(missing.empty() ? "" : "; ") +
                   "programs and sockets are not confined (seccomp refused its filter)";
    }
    return missing;
}

} // namespace nuvro
