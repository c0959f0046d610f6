// The reader judges a company file on one open file and the engine gets that same file: a file
// renamed over the company's name after the reader's checks (here while a library preloaded into
// the reader holds it between its checks and the engine) is not the one the engine reads.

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

TEST(JudgedFile, TheEngineReadsTheFileTheReaderJudgedWhateverItsNameLeadsToAfter) {
    if (!NUVRO_READER_HAS_WRITE_GUARD) {
        GTEST_SKIP() << "this build's reader has no guard on the engine's opens (the sanitizers "
                        "intercept the same calls)";
    }
    TPrivateEngineLocks engineLocks;
    TTemporaryFolder data;
    TTemporaryFolder outside;
    const fs::path company = data.Path() / "c.Nuvro";
    MakeCompanyDatabase(company, {"--name", "Padaria Modelo"});
    const fs::path replacement = data.Path() / "replacement";
    MakeCompanyDatabase(replacement, {"--name", "Mercado Trocado"});

    const std::string report = (outside.Path() / "report").string();
    const std::string go = (outside.Path() / "go").string();
    const TPreloadedLibrary preload(NUVRO_SWAP_PROBE);
    const TEnvironmentVariable reportPath("NUVRO_PROBE_REPORT", report.c_str());
    const TEnvironmentVariable goPath("NUVRO_PROBE_GO", go.c_str());

    TCompanyScan scan(TScanSettings{NUVRO_COMPANY_READER, 1, [] { return TestAccount; }},
                      {company.string()});
    bool renamed = false;
    AdvanceToTheEnd(
        scan,
        [&](const TCompanyScan&) {
            if (!renamed && fs::exists(report) && ReadFile(report) == "judged\n") {
                fs::rename(replacement, company);
                WriteFile(go);
                renamed = true;
            }
        },
        std::chrono::milliseconds(10));
    ASSERT_TRUE(renamed);
    const TScanOutcome outcome = scan.TakeOutcome();
    EXPECT_EQ(outcome.Failure, std::nullopt);
    ASSERT_EQ(outcome.Companies.size(), 1u);
    EXPECT_EQ(outcome.Companies[0].Nome, "Padaria Modelo");
}

} // namespace
} // namespace nuvro::test
