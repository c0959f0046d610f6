// The opener of outside files trusts only the launcher: code run inside a reader (here a library
// preloaded into it, which acts at the reader's first dlopen) that asks the opener directly gets
// no file of a database the launcher did not send, whatever link it plants in the data folder,
// no file that is not an own file of the database being read, and no other server port; nor may
// it write a company file itself, which the opener opens for the engine. The reader still reads
// its company.

#include "company_database.h"
#include "company_scan.h"
#include "environment_variable.h"
#include "files.h"
#include "preloaded_library.h"
#include "private_engine_locks.h"
#include "scan_to_the_end.h"
#include "temporary_folder.h"
#include "test_account.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace nuvro::test {
namespace {

namespace fs = std::filesystem;

TEST(OutsideOpener, CodeInsideAReaderGetsNothingTheLauncherDidNotSendIt) {
    if (!NUVRO_READER_HAS_WRITE_GUARD) {
        GTEST_SKIP() << "this build's reader has no opener (the sanitizers intercept the calls "
                        "that would ask it)";
    }
    TPrivateEngineLocks engineLocks;
    TTemporaryFolder data;
    TTemporaryFolder outside;
    const fs::path company = data.Path() / "c.Nuvro";
    MakeCompanyDatabase(company, {"--name", "Padaria Modelo"});
    // A file of the account's own that a reader has no business with, and a link to it planted
    // in the data folder.
    const fs::path secret = outside.Path() / "secret";
    WriteFile(secret, "not for the reader");
    fs::create_symlink(secret, data.Path() / "planted");

    const std::string report = (outside.Path() / "report").string();
    const TPreloadedLibrary preload(NUVRO_OPENER_PROBE);
    const TEnvironmentVariable reportPath("NUVRO_PROBE_REPORT", report.c_str());
    const TEnvironmentVariable planted("NUVRO_PROBE_PLANTED", (data.Path() / "planted").c_str());
    const TEnvironmentVariable secretPath("NUVRO_PROBE_SECRET", secret.c_str());
    const TEnvironmentVariable asked("NUVRO_PROBE_ASKED", company.c_str());

    const TScanOutcome outcome = ScanToTheEnd(
        TScanSettings{NUVRO_COMPANY_READER, 1, [] { return TestAccount; }}, {company.string()});
    EXPECT_EQ(outcome.Failure, std::nullopt);
    ASSERT_EQ(outcome.Companies.size(), 1u);
    EXPECT_EQ(outcome.Companies[0].Nome, "Padaria Modelo");
    EXPECT_EQ(ReadFile(report), "planted database: EPERM\n"
                                "planted itself: EPERM\n"
                                "secret of the read: EPERM\n"
                                "the read itself: allowed\n"
                                "server port: EPERM\n"
                                "write directly: EACCES\n");
    EXPECT_EQ(ReadFile(secret), "not for the reader");
}

} // namespace
} // namespace nuvro::test
