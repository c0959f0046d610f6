// A Windows reader that crashes in the client ends at once: no error box or error report holds
// it until the time limit, and its file fails with the crash's exception code. The reader runs
// beside a stand-in client library whose attach crashes.

#include "company_scan.h"
#include "files.h"
#include "folder_search.h"
#include "reader_program_location.h"
#include "temporary_folder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace nuvro::test {
namespace {

namespace fs = std::filesystem;

TEST(ReaderCrash, FailsItsFileWithTheExceptionCodeAtOnce) {
    const fs::path reader = fs::path(NUVRO_CRASHING_CLIENT_DIR) / CompanyReaderFileName;
    ASSERT_TRUE(fs::exists(reader)) << reader.string();
    TTemporaryFolder data;
    WriteFile(data.Path() / "a.Nuvro", "Never read: the attach crashes first.\n");
    WriteFile(data.Path() / "b.Nuvro", "Nor this one.\n");
    const std::vector<std::string> paths = CompanyFilePaths(data.WithSeparator());
    // Far under the minute a crash box would hold the reader, and under the time Wine's debugger
    // takes.
    TScanSettings settings{reader.string(), 1,
                           [] {
                               return TCredentials{"SYSDBA", "masterkey"};
                           },
                           std::chrono::seconds(8)};
    TCompanyScan scan(settings, paths);
    while (!scan.Advance(std::chrono::milliseconds(100))) {
    }
    const TScanOutcome outcome = scan.TakeOutcome();
    EXPECT_TRUE(outcome.Companies.empty());
    EXPECT_EQ(outcome.Failure,
              "The database engine stopped while reading " + paths[0] + " (exception 0xC0000005)");
}

} // namespace
} // namespace nuvro::test
