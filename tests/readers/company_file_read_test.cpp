// The reader's sequence for each company file, in the test's own process over real database
// files, with the steps on the process recorded instead of taken (a test must not confine
// itself).

#include "client_library.h"
#include "company_database.h"
#include "company_file_read.h"
#include "company_reader.h"
#include "error_message.h"
#include "header_page_layout.h"
#include "reader_memory.h"
#include "temporary_folder.h"
#include "test_account.h"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace nuvro {
namespace {

using test::MessageOf;
namespace fs = std::filesystem;

// Writes pages as the page cache size in the header of file, as gfix -buffers does; gives the
// file's page size.
std::uint16_t SetPageCache(const fs::path& file, std::uint32_t pages) {
    std::fstream header(file, std::ios::in | std::ios::out | std::ios::binary);
    std::uint16_t pageSize = 0;
    header.seekg(header_page::PageSizeOffset);
    header.read(reinterpret_cast<char*>(&pageSize), sizeof pageSize);
    header.seekp(header_page::PageBuffersOffset);
    header.write(reinterpret_cast<const char*>(&pages), sizeof pages);
    EXPECT_TRUE(header.good()) << file;
    return pageSize;
}

class CompanyFileRead : public ::testing::Test {
protected:
    void SetUp() override {
        test::MakeCompanyDatabase(File(), {"--name", "Padaria Modelo", "--id", "12345678000195"});
    }

    std::string File() const { return (folder_.Path() / "Padaria.Nuvro").string(); }

    // The reads, with the steps on the process recorded; the first setUpFailures set-ups fail.
    TCompanyFileReads Reads(int setUpFailures = 0) {
        return TCompanyFileReads(
            [this](const std::string& path, std::optional<TAttachRoute> route) {
                ++engineAsked_;
                return reader_.ReadCompany(path, route);
            },
            {.SetUp =
                 [this, setUpFailures](const std::string& firstPath) {
                     setUps_.push_back(firstPath);
                     if (static_cast<int>(setUps_.size()) <= setUpFailures) {
                         throw std::runtime_error("Unable to make the lock folder");
                     }
                 },
             .GuardWrites = [this](const std::string& path,
                                   const TDatabaseFile*) { guarded_.push_back(path); },
             .AllowMemory =
                 [this](std::uint64_t reservation) { reservations_.push_back(reservation); }});
    }

    static void NoWait() { ADD_FAILURE() << "waited for a file nobody holds"; }

    test::TTemporaryFolder folder_;
    TCompanyReader reader_{DefaultClientLibraryFileName, test::TestAccount};
    int engineAsked_ = 0;
    std::vector<std::string> setUps_;
    std::vector<std::string> guarded_;
    std::vector<std::uint64_t> reservations_;
};

// The process is set up before the first file reaches the engine, once; a set-up that fails
// fails its read alone, before the engine, and runs again at the next file.
TEST_F(CompanyFileRead, TheProcessIsSetUpOnceAtTheFirstFileThatReachesTheEngine) {
    TCompanyFileReads reads = Reads(1);
    EXPECT_EQ(MessageOf([&] { reads.Read(File(), NoWait); }), "Unable to make the lock folder");
    EXPECT_EQ(engineAsked_, 0);
    EXPECT_TRUE(guarded_.empty());

    for (int read = 0; read < 2; ++read) {
        EXPECT_EQ(reads.Read(File(), NoWait).Nome, "Padaria Modelo");
    }
    EXPECT_EQ(setUps_, std::vector<std::string>(2, File()));
    EXPECT_EQ(guarded_, std::vector<std::string>(2, File()));
    EXPECT_EQ(engineAsked_, 2);
}

// A header whose page cache's bookkeeping would not fit the reader's memory fails with the
// out-of-memory message naming the file before the engine is asked; one that fits is read with
// the cache's reservation allowed beyond the bound.
TEST_F(CompanyFileRead, APageCacheThatDoesNotFitFailsBeforeTheEngineIsAsked) {
    TCompanyFileReads reads = Reads();
    SetPageCache(File(), 0xFFFFFFF0);
    EXPECT_EQ(MessageOf([&] { reads.Read(File(), NoWait); }),
              "The database engine ran out of memory while reading " + File() +
                  " (more than 2048 MiB)");
    EXPECT_EQ(engineAsked_, 0);
    EXPECT_TRUE(reservations_.empty());

    const std::uint16_t pageSize = SetPageCache(File(), 4096);
    EXPECT_EQ(reads.Read(File(), NoWait).Nome, "Padaria Modelo");
    EXPECT_EQ(engineAsked_, 1);
    EXPECT_EQ(reservations_, std::vector<std::uint64_t>{PageCacheReservation(4096, pageSize)});
}

} // namespace
} // namespace nuvro
