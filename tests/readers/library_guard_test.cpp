// A reader loads shared libraries only from the system's and the engine's library folders,
// judged on the file a name leads to: code inside a reader that asks for a library in the data
// folder (by its path, by a name the loader looks up, through a link) gets the loader's failure
// with the reason, and a database file changed after the reader checked it, whose header then
// names an encryption plugin in the data folder, fails with the engine's message. The planted
// library never runs, and the companies read as before.

#include "company_database.h"
#include "company_scan.h"
#include "environment_variable.h"
#include "files.h"
#include "folder_search.h"
#include "in_process_read.h"
#include "preloaded_library.h"
#include "private_engine_locks.h"
#include "scan_to_the_end.h"
#include "temporary_folder.h"
#include "test_account.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace nuvro::test {
namespace {

namespace fs = std::filesystem;

// The real path of the first file mapped into this process whose name starts with name.
fs::path MappedLibrary(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (const std::size_t at = line.find('/'); at != std::string::npos) {
            const fs::path file = line.substr(at);
            if (file.filename().string().starts_with(name)) {
                return file;
            }
        }
    }
    return {};
}

// A data folder with a short path (a header's plugin name holds 31 bytes), removed at the end.
class TShortFolder {
public:
    TShortFolder() {
        char path[] = "/tmp/nXXXXXX";
        if (mkdtemp(path) != nullptr) {
            path_ = path;
        }
    }
    ~TShortFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TShortFolder(const TShortFolder&) = delete;
    TShortFolder& operator=(const TShortFolder&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

class LibraryGuard : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        samples_ = std::make_unique<TTemporaryFolder>();
        MakeCompanyDatabase(samples_->Path() / "sound.Nuvro",
                            {"--name", "Padaria Modelo", "--id", "12345678000195"});
    }
    static void TearDownTestSuite() { samples_.reset(); }

    void SetUp() override {
        ASSERT_FALSE(data_.Path().empty());
        // The engine read in this process shows where its plugins and the client's libraries
        // are.
        ASSERT_EQ(ReadInThisProcess((samples_->Path() / "sound.Nuvro").string()), "read");
        for (const char* name : {"a.Nuvro", "b.Nuvro"}) {
            fs::copy_file(samples_->Path() / "sound.Nuvro", data_.Path() / name);
        }
        fs::copy_file(NUVRO_PLANTED_LIBRARY, data_.Path() / "libx.so");
        // A confined reader may write the files of the data folder but make none.
        WriteFile(mark_, "");
    }

    // Scans the data folder with one reader that has the probe preloaded.
    TScanOutcome ScanWithProbe() {
        const TPreloadedLibrary probe(NUVRO_LIBRARY_LOAD_PROBE);
        return ScanToTheEnd(TScanSettings{NUVRO_COMPANY_READER, 1, [] { return TestAccount; }},
                            CompanyFilePaths(data_.Path().string() + "/"));
    }

    static std::unique_ptr<TTemporaryFolder> samples_;
    TPrivateEngineLocks engineLocks_;
    TShortFolder data_;
    TTemporaryFolder outside_;
    const fs::path mark_ = data_.Path() / "mark";
    const TEnvironmentVariable markVariable_{"NUVRO_PLANTED_LIBRARY_MARK", mark_.c_str()};
};

std::unique_ptr<TTemporaryFolder> LibraryGuard::samples_;

TEST_F(LibraryGuard, CodeInsideAReaderLoadsNothingFromTheDataFolder) {
    const fs::path planted = data_.Path() / "libx.so";
    // A folder of the loader's search path, with a link in it to the planted library.
    const fs::path lookalike = outside_.Path() / "lib";
    fs::create_directory(lookalike);
    fs::create_symlink(planted, lookalike / "libplanted.so");
    // Links in the data folder: one to a system library, which loads by the library's own path
    // (so that changing the link later changes nothing), and one as if it were swapped for one
    // to the planted library.
    const fs::path system = MappedLibrary("libtommath.so");
    ASSERT_FALSE(system.empty()) << "the client's libtommath";
    fs::create_symlink(system, data_.Path() / "libsystem.so");
    fs::create_symlink(planted, data_.Path() / "libswapped.so");
    const std::string upAndIn = "/usr/lib/../.." + planted.string();

    const std::string report = (outside_.Path() / "report").string();
    const std::string libraries = planted.string() + ":" + upAndIn +
                                  ":libplanted.so:" + (data_.Path() / "libswapped.so").string() +
                                  ":" + (data_.Path() / "libsystem.so").string() + ":libabsent.so";
    const TEnvironmentVariable reportPath("NUVRO_PROBE_REPORT", report.c_str());
    const TEnvironmentVariable names("NUVRO_PROBE_LIBRARIES", libraries.c_str());
    const TEnvironmentVariable searchPath("LD_LIBRARY_PATH", lookalike.c_str());
    const TScanOutcome outcome = ScanWithProbe();

    EXPECT_EQ(outcome.Failure, std::nullopt);
    EXPECT_EQ(outcome.Companies.size(), 2u);
    const std::string inData = " is in the data folder " + data_.Path().string() + "\n";
    EXPECT_EQ(ReadFile(report),
              planted.string() + ": not loaded: " + planted.string() + inData + upAndIn +
                  ": not loaded: " + planted.string() + inData + "libplanted.so: not loaded: " +
                  planted.string() + inData + (data_.Path() / "libswapped.so").string() +
                  ": not loaded: " + planted.string() + inData +
                  (data_.Path() / "libsystem.so").string() + ": loaded " + system.string() +
                  "\n"
                  "libabsent.so: cannot open shared object file: No such file or directory\n");
    EXPECT_EQ(ReadFile(mark_), "") << "a reader ran the planted library";
}

// Sets the "encrypted" flag of the header and puts name in its encryption plugin's field.
void NameCryptPlugin(const fs::path& path, std::string name) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(42);
    std::uint16_t flags = 0;
    file.read(reinterpret_cast<char*>(&flags), sizeof flags);
    flags |= 0x40;
    file.seekp(42);
    file.write(reinterpret_cast<const char*>(&flags), sizeof flags);
    name.resize(32, '\0');
    file.seekp(88);
    file.write(name.data(), static_cast<std::streamsize>(name.size()));
    ASSERT_TRUE(file.good()) << path;
}

// The header check and the engine's open are two opens of one name: a file rewritten between
// them reaches the engine unchecked. Its plugin name then leads into the data folder, where
// nothing loads from.
TEST_F(LibraryGuard, AFileChangedAfterItsCheckLoadsNoPluginFromTheDataFolder) {
    const fs::path plugins = MappedLibrary("libEngine12.so").parent_path();
    ASSERT_FALSE(plugins.empty()) << "the engine's plugins folder";
    std::string name;
    for (auto part = plugins.relative_path(); !part.empty(); part = part.parent_path()) {
        name += name.empty() ? ".." : "/..";
    }
    name += data_.Path().string() + "/x";
    ASSERT_LT(name.size(), 32u) << name;
    const fs::path crafted = outside_.Path() / "crafted.Nuvro";
    fs::copy_file(samples_->Path() / "sound.Nuvro", crafted);
    NameCryptPlugin(crafted, name);
    // Read in this process, without the guard, the crafted file runs the planted library: the
    // fixture is real.
    EXPECT_NE(ReadInThisProcess(crafted.string()), "read");
    ASSERT_EQ(ReadFile(mark_), "loaded\n");
    WriteFile(mark_, "");

    // The reader reads the first listed file first, and loads the engine for it.
    fs::path victim;
    for (const std::string& listed : ListedNames(data_.Path())) {
        if (listed.ends_with(".Nuvro")) {
            victim = data_.Path() / listed;
            break;
        }
    }
    const TEnvironmentVariable from("NUVRO_PROBE_SWAP_FROM", crafted.c_str());
    const TEnvironmentVariable to("NUVRO_PROBE_SWAP_TO", victim.c_str());
    const TScanOutcome outcome = ScanWithProbe();

    ASSERT_TRUE(outcome.Failure.has_value()) << "the rewritten file was read";
    // The engine's own message, with the reason the reader's dlopen gave.
    const std::string module = plugins.string() + "/" + name.substr(0, name.size() - 1) + "libx.so";
    EXPECT_EQ(*outcome.Failure, "Error loading plugin " + name + "\nModule " + module +
                                    " exists but can not be loaded\n" + module +
                                    ": not loaded: " + (data_.Path() / "libx.so").string() +
                                    " is in the data folder " + data_.Path().string());
    EXPECT_EQ(ReadFile(mark_), "") << "a reader ran the planted library";
}

} // namespace
} // namespace nuvro::test
