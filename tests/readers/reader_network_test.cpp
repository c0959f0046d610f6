// A reader is off the network: code inside it (a library preloaded into it stands for code a
// crafted file got it to run) finds itself in a network namespace of its own, and reaches no
// port on the loopback but the server's, which the reader's opener connects to for it (the
// server tests read through that route). As root, and as an ordinary account, which needs a
// user namespace for it.

#include "account_process.h"
#include "company_database.h"
#include "company_scan.h"
#include "files.h"
#include "folder_search.h"
#include "preloaded_library.h"
#include "private_engine_locks.h"
#include "scan_to_the_end.h"
#include "temporary_folder.h"
#include "test_account.h"

#include <arpa/inet.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace nuvro::test {
namespace {

namespace fs = std::filesystem;

// A TCP socket listening on the loopback, on a port of the kernel's choice.
class TLoopbackListener {
public:
    TLoopbackListener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd_, 4) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~TLoopbackListener() { close(fd_); }
    TLoopbackListener(const TLoopbackListener&) = delete;
    TLoopbackListener& operator=(const TLoopbackListener&) = delete;

    int Port() const { return port_; }
    // True when a connection came (the socket does not block).
    bool Connected() const {
        const int connection = accept(fd_, nullptr, nullptr);
        if (connection >= 0) {
            close(connection);
        }
        return connection >= 0;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

class ReaderNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        if (!NUVRO_READER_HAS_WRITE_GUARD) {
            GTEST_SKIP() << "this build's reader has no opener of outside files (the sanitizers "
                            "intercept the calls it takes over)";
        }
        ASSERT_NE(listener_.Port(), 0);
        MakeCompanyDatabase(data_.Path() / "a.Nuvro",
                            {"--name", "Padaria Modelo", "--id", "12345678000195"});
    }

    // What the probe inside the reader of a scan of the data folder reports, with the scan's
    // failure, if any, after it.
    std::string ScanWithProbe() {
        const std::string report = (data_.Path() / "report").string();
        const TEnvironmentVariable reportPath("NUVRO_PROBE_REPORT", report.c_str());
        const std::string port = std::to_string(listener_.Port());
        const TEnvironmentVariable probePort("NUVRO_PROBE_PORT", port.c_str());
        const TPreloadedLibrary probe(NUVRO_LIBRARY_LOAD_PROBE);
        const TScanOutcome outcome =
            ScanToTheEnd(TScanSettings{NUVRO_COMPANY_READER, 1, [] { return TestAccount; }},
                         CompanyFilePaths(data_.Path().string() + "/"));
        std::string result = ReadFile(report);
        if (outcome.Failure) {
            result += "failure: " + *outcome.Failure;
        } else if (outcome.Companies.size() != 1) {
            result += "companies: " + std::to_string(outcome.Companies.size());
        }
        return result;
    }

    TPrivateEngineLocks engineLocks_;
    TTemporaryFolder data_;
    TLoopbackListener listener_;
};

constexpr const char* OffTheNetwork = "network: its own\nconnect: Network is unreachable\n";

TEST_F(ReaderNetwork, CodeInsideAReaderReachesNoPortOnTheLoopback) {
    EXPECT_EQ(ScanWithProbe(), OffTheNetwork);
    EXPECT_FALSE(listener_.Connected());
}

TEST_F(ReaderNetwork, AnOrdinaryAccountsReaderIsOffTheNetworkToo) {
    const passwd* account = getpwnam(OrdinaryTestAccount);
    ASSERT_NE(account, nullptr) << "run scripts/setup";
    fs::permissions(data_.Path(), fs::perms::all);
    fs::permissions(data_.Path() / "a.Nuvro", fs::perms::all);
    TAccountProcess scan(OrdinaryTestAccount, [this](const TAccountProcess::TReport& report) {
        report(ScanWithProbe());
    });
    EXPECT_EQ(scan.NextMessage(), OffTheNetwork);
    EXPECT_EQ(scan.Wait(), 0);
    EXPECT_FALSE(listener_.Connected());
}

} // namespace
} // namespace nuvro::test
