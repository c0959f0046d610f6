// The reader confines itself before the engine opens its first file: code run inside it (here a
// library preloaded into it, which acts at the reader's first dlopen) reads no file outside what
// a read needs, starts no program and connects nowhere but to the local server's port, while the
// reader reads its companies as before. Links in the data folder grant a company file they lead
// to elsewhere, and nothing else: not what lies beneath a folder, nor a file not named as a
// company's. The one port allowed is the site's server's, as its firebird.conf sets it. No
// process is looked into: not the reader's opener of outside files, nor the reader itself.

#include "company_database.h"
#include "company_scan.h"
#include "environment_variable.h"
#include "file_descriptor_posix.h"
#include "files.h"
#include "folder_search.h"
#include "preloaded_library.h"
#include "private_engine_locks.h"
#include "scan_to_the_end.h"
#include "temporary_folder.h"
#include "test_account.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace nuvro::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* ClientRoot = "/usr/lib/x86_64-linux-gnu/firebird/3.0";

// The Landlock interface of the kernel: network rules came with the fourth.
int LandlockAbi() {
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U);
    return abi > 0 ? static_cast<int>(abi) : 0;
}

TEST(ReaderConfinement, CodeInsideAReaderReadsNoOtherFileRunsNoProgramAndConnectsNowhereElse) {
    ASSERT_GE(LandlockAbi(), 1) << "the kernel offers no Landlock";
    TPrivateEngineLocks engineLocks;
    TTemporaryFolder data;
    TTemporaryFolder outside;
    TTemporaryFolder elsewhere;
    // UTF8 is the engine's own: a client root of the test's own finds no other character set.
    MakeCompanyDatabase(data.Path() / "c.Nuvro", {"--name", "Padaria Modelo", "--charset", "UTF8"});
    MakeCompanyDatabase(elsewhere.Path() / "kept.Nuvro",
                        {"--name", "Mercado Central", "--charset", "UTF8"});
    WriteFile(outside.Path() / "secret", "not for the reader");
    WriteFile(outside.Path() / "notes", "not for the reader either");
    fs::create_symlink(elsewhere.Path() / "kept.Nuvro", data.Path() / "linked.Nuvro");
    fs::create_symlink(outside.Path(), data.Path() / "folder.Nuvro");
    fs::create_symlink(outside.Path() / "notes", data.Path() / "notes");

    // A listener on the loopback, on a port of the system's choosing: not the server's.
    const TFileDescriptor listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener.Get(), 4), 0);
    ASSERT_EQ(getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length), 0);

    // A local stream socket bound to a path outside, as the session's bus is.
    const TFileDescriptor local(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un localAddress{};
    localAddress.sun_family = AF_UNIX;
    const std::string localPath = (outside.Path() / "bus").string();
    ASSERT_LT(localPath.size(), sizeof localAddress.sun_path);
    std::strcpy(localAddress.sun_path, localPath.c_str());
    ASSERT_EQ(bind(local.Get(), reinterpret_cast<sockaddr*>(&localAddress), sizeof localAddress),
              0);
    ASSERT_EQ(listen(local.Get(), 4), 0);
    const TEnvironmentVariable localSocket("NUVRO_PROBE_LOCAL", localPath.c_str());

    const std::string report = (outside.Path() / "report").string();
    const TPreloadedLibrary preload(NUVRO_CONFINEMENT_PROBE);
    const TEnvironmentVariable reportPath("NUVRO_PROBE_REPORT", report.c_str());
    // Through the link to the folder, as the reader meets it.
    const TEnvironmentVariable secret("NUVRO_PROBE_SECRET",
                                      (data.Path() / "folder.Nuvro" / "secret").c_str());
    const TEnvironmentVariable other("NUVRO_PROBE_OTHER", (data.Path() / "notes").c_str());
    const TEnvironmentVariable dataFile("NUVRO_PROBE_DATA", (data.Path() / "c.Nuvro").c_str());
    const std::string listenerPort = std::to_string(ntohs(address.sin_port));
    const TEnvironmentVariable port("NUVRO_PROBE_PORT", listenerPort.c_str());

    // What the probe met in a reader of a site whose firebird.conf is configuration.
    const auto probe = [&](const std::string& configuration) {
        const TTemporaryFolder root;
        for (const char* name : {"firebird.msg", "plugins.conf", "intl"}) {
            fs::create_symlink(fs::path(ClientRoot) / name, root.Path() / name);
        }
        WriteFile(root.Path() / "firebird.conf", configuration);
        const TEnvironmentVariable clientRoot("FIREBIRD", root.Path().c_str());
        const TScanOutcome outcome = ScanToTheEnd(
            TScanSettings{NUVRO_COMPANY_READER, 1, [] { return TestAccount; }},
            {(data.Path() / "c.Nuvro").string(), (data.Path() / "linked.Nuvro").string()});
        EXPECT_EQ(outcome.Failure, std::nullopt) << configuration;
        EXPECT_EQ(outcome.Companies.size(), 2u) << configuration;
        if (outcome.Companies.size() == 2) {
            EXPECT_EQ(outcome.Companies[0].Nome, "Padaria Modelo");
            EXPECT_EQ(outcome.Companies[1].Nome, "Mercado Central");
        }
        const std::string met = ReadFile(report);
        fs::remove(report);
        return met;
    };
    // No look into the opener, which holds what the reader may not open, nor into the reader.
    const std::string opener = NUVRO_READER_HAS_WRITE_GUARD
                                   ? "trace opener: EPERM\nopener's memory: EPERM\n"
                                     "opener's descriptors: EPERM\n"
                                   : "trace opener: no opener\nopener's memory: no opener\n"
                                     "opener's descriptors: no opener\n";
    const auto expected = [&](const std::string& connect) {
        return "read outside: EACCES\n"
               "write outside: EACCES\n"
               "read other: EACCES\n"
               "read data: allowed\n"
               "run: EPERM\n"
               "connect: " +
               connect +
               "\n"
               "udp: EPROTONOSUPPORT\n"
               "local stream: EPROTONOSUPPORT\n" +
               opener + "own memory: EPERM\n";
    };
    // A reader off the network (in a namespace of its own) reaches nothing by itself; one that
    // could not leave it is held to the server's port where Landlock rules ports.
    const std::string refused = NUVRO_READER_HAS_WRITE_GUARD ? "ENETUNREACH"
                                : LandlockAbi() >= 4         ? "EACCES"
                                                             : "allowed";
    EXPECT_EQ(probe(""), expected(refused));
    // A site whose server listens on the listener's port: the reader may connect there, and
    // still nowhere else.
    EXPECT_EQ(probe("RemoteServicePort = " + listenerPort + "\n"), expected("allowed"));
    const TEnvironmentVariable otherPort("NUVRO_PROBE_PORT", "3050");
    EXPECT_EQ(probe("RemoteServicePort = " + listenerPort + "\n"), expected(refused));
}

} // namespace
} // namespace nuvro::test
