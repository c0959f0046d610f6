// Database files that must not reach the engine fail in the reader, before the engine opens them,
// with a message that names them: a header that would make the engine load code from outside
// its plugins folder, a file the engine would wait on without end. The entries listed before
// such a file are kept, as for any failing file.

#include "company_database.h"
#include "company_scan.h"
#include "environment_variable.h"
#include "files.h"
#include "folder_search.h"
#include "in_process_read.h"
#include "private_engine_locks.h"
#include "recorded_reader.h"
#include "scan_to_the_end.h"
#include "temporary_folder.h"
#include "test_account.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace nuvro::test {
namespace {

namespace fs = std::filesystem;

const TCredentials Account = TestAccount;

// Writes bytes over the file at path from offset on.
void Patch(const fs::path& path, std::uint64_t offset, const std::string& bytes) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good()) << path;
}

template <typename T> std::string Bytes(T value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// Sets the "encrypted" flag of the header and puts name in its encryption plugin's field.
void NameCryptPlugin(const fs::path& path, std::string name) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(42);
    std::uint16_t flags = 0;
    in.read(reinterpret_cast<char*>(&flags), sizeof flags);
    in.close();
    Patch(path, 42, Bytes<std::uint16_t>(flags | 0x40));
    name.resize(32, '\0');
    Patch(path, 88, name);
}

// The folder of the plugins that the engine loaded into this process.
fs::path EnginePluginsFolder() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (const std::size_t at = line.find('/');
            at != std::string::npos && line.ends_with("/libEngine12.so")) {
            return fs::path(line.substr(at)).parent_path();
        }
    }
    return {};
}

class DatabaseFileChecks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        samples_ = std::make_unique<TTemporaryFolder>();
        MakeCompanyDatabase(samples_->Path() / "8k.Nuvro",
                            {"--name", "Padaria Modelo", "--id", "12345678000195"});
        MakeCompanyDatabase(samples_->Path() / "4k.Nuvro",
                            {"--name", "Oficina do Bairro", "--page-size", "4096"});
    }
    static void TearDownTestSuite() { samples_.reset(); }

    // Three sound databases, a.Nuvro to c.Nuvro, then the file named name from the sample
    // sample; its path.
    fs::path Folder(const std::string& name, const std::string& sample = "8k.Nuvro") {
        for (const char* sound : {"a.Nuvro", "b.Nuvro", "c.Nuvro"}) {
            fs::copy_file(samples_->Path() / "8k.Nuvro", data_.Path() / sound,
                          fs::copy_options::overwrite_existing);
        }
        if (!sample.empty()) {
            fs::copy_file(samples_->Path() / sample, data_.Path() / name,
                          fs::copy_options::overwrite_existing);
        }
        return data_.Path() / name;
    }

    // Scans the data folder with readers readers; the outcome, checked for the entries before
    // the failing file (those of the listed names before failing).
    TScanOutcome Scan(const fs::path& failing, std::size_t readers = 2) {
        TScanOutcome outcome =
            ScanToTheEnd(TScanSettings{reader_.Program(), readers, [] { return Account; }},
                         CompanyFilePaths(data_.WithSeparator()));
        std::size_t before = 0;
        for (const std::string& name : ListedNames(data_.Path())) {
            if (name == failing.filename().string()) {
                break;
            }
            before += name.ends_with(".Nuvro") ? 1 : 0;
        }
        EXPECT_EQ(outcome.Companies.size(), before) << failing;
        ExpectNoReaderLeft(reader_.StartedIds());
        return outcome;
    }

    static std::unique_ptr<TTemporaryFolder> samples_;
    TPrivateEngineLocks engineLocks_;
    TTemporaryFolder data_;
    TRecordedReader reader_{NUVRO_COMPANY_READER};
};

std::unique_ptr<TTemporaryFolder> DatabaseFileChecks::samples_;

// The attack: a library planted in a folder of the attacker's, named by a header through "../"
// from the engine's plugins folder. Read in this process, the engine runs it (which shows the
// fixture is real); no reader does, wherever the file is listed.
TEST_F(DatabaseFileChecks, APluginNameLeadingOutOfThePluginsFolderRunsNothingAndFailsItsFile) {
    // The name field holds 31 bytes: the planted folder's path must be short.
    char planted[] = "/tmp/nXXXXXX";
    ASSERT_NE(mkdtemp(planted), nullptr);
    const fs::path folder = planted;
    fs::copy_file(NUVRO_PLANTED_LIBRARY, folder / "libx.so");
    const fs::path mark = folder / "mark";
    const TEnvironmentVariable markVariable("NUVRO_PLANTED_LIBRARY_MARK", mark.c_str());

    ASSERT_EQ(ReadInThisProcess((samples_->Path() / "8k.Nuvro").string()), "read");
    const fs::path plugins = EnginePluginsFolder();
    ASSERT_FALSE(plugins.empty()) << "the engine's plugins folder";
    std::string name;
    for (auto part = plugins.relative_path(); !part.empty(); part = part.parent_path()) {
        name += name.empty() ? ".." : "/..";
    }
    name += folder.string() + "/x";
    ASSERT_LT(name.size(), 32u) << name;

    const fs::path control = samples_->Path() / "control.Nuvro";
    fs::copy_file(samples_->Path() / "8k.Nuvro", control, fs::copy_options::overwrite_existing);
    NameCryptPlugin(control, name);
    EXPECT_NE(ReadInThisProcess(control.string()), "read");
    ASSERT_EQ(ReadFile(mark), "loaded\n") << "the engine in this process ran the planted library";
    fs::remove(mark);

    for (const char* at : {"0.Nuvro", "b1.Nuvro", "z.Nuvro"}) {
        const fs::path file = Folder(at, "");
        fs::copy_file(control, file);
        EXPECT_EQ(Scan(file).Failure, "The database file " + file.string() +
                                          " names an encryption plugin that is not a plain "
                                          "name: \"" +
                                          name + "\"");
        EXPECT_FALSE(fs::exists(mark)) << "a reader ran the planted library";
        fs::remove(file);
    }
    fs::remove_all(folder);
}

// Every name that could leave the plugins folder on either system fails, shown byte for byte
// with what is not printable written out; a plain name that no plugin has keeps the engine's
// own message.
TEST_F(DatabaseFileChecks, OnlyAPlainPluginNameReachesTheEngine) {
    const struct {
        std::string Name;
        std::string Shown;
    } refused[] = {
        {"../x", "../x"},
        {"..\\..\\x", "..\\..\\x"},
        {"/tmp/x", "/tmp/x"},
        {"C:x", "C:x"},
        {"..", ".."},
        {"a b", "a b"},
        {"caf\xC3\xA9", "caf\\xC3\\xA9"},
        {"x\n", "x\\x0A"},
        {std::string(32, 'a'), std::string(32, 'a')},
    };
    for (const auto& c : refused) {
        const fs::path file = Folder("d.Nuvro");
        NameCryptPlugin(file, c.Name);
        EXPECT_EQ(Scan(file).Failure, "The database file " + file.string() +
                                          " names an encryption plugin that is not a plain "
                                          "name: \"" +
                                          c.Shown + "\"");
    }

    const fs::path file = Folder("d.Nuvro");
    NameCryptPlugin(file, "Absent_Crypt-1.0");
    const std::string engine = ReadInThisProcess(file.string());
    EXPECT_NE(engine.find("Absent_Crypt-1.0"), std::string::npos) << engine;
    EXPECT_EQ(Scan(file).Failure, engine);
}

// What made every start wait for the time limit fails at once; "at once" is bounded here far
// above a busy machine's time and far below the limit of 60 s.
TEST_F(DatabaseFileChecks, FilesTheEngineWouldWaitOnFailAtOnceNamingThem) {
    using namespace std::chrono;
    const auto pageSize = [](std::uint16_t size) { return Bytes(size); };
    const struct {
        const char* Case;
        const char* Sample;
        std::uint64_t Offset;
        std::string Bytes;
        std::uint64_t Size;
        std::string Reason;
    } cases[] = {
        {"8 KiB pages said 16 KiB", "8k.Nuvro", 16, pageSize(16384), 0,
         "its second page is not where its header's page size of 16384 bytes puts it"},
        {"4 KiB pages said 8 KiB", "4k.Nuvro", 16, pageSize(8192), 0,
         "its second page is not where its header's page size of 8192 bytes puts it"},
        {"4 KiB pages said 16 KiB", "4k.Nuvro", 16, pageSize(16384), 0,
         "its second page is not where its header's page size of 16384 bytes puts it"},
        {"cut inside a page", "8k.Nuvro", 0, "", 8192 * 40 + 100,
         "its size of 327780 bytes is not a whole number of pages of 8192 bytes"},
        {"cut after two pages", "8k.Nuvro", 0, "", 8192 * 2,
         "it ends before page 3, which its header needs (it holds 2 pages of 8192 bytes)"},
    };
    for (const auto& c : cases) {
        const fs::path file = Folder("d.Nuvro", c.Sample);
        if (!c.Bytes.empty()) {
            Patch(file, c.Offset, c.Bytes);
        }
        if (c.Size != 0) {
            fs::resize_file(file, c.Size);
        }
        const auto start = steady_clock::now();
        EXPECT_EQ(Scan(file).Failure,
                  "The database file " + file.string() + " is damaged: " + c.Reason)
            << c.Case;
        EXPECT_LT(steady_clock::now() - start, seconds(20)) << c.Case;
    }

    const fs::path fifo = Folder("d.Nuvro", "");
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto start = steady_clock::now();
    EXPECT_EQ(Scan(fifo).Failure, "The database file " + fifo.string() + " is not a regular file");
    EXPECT_LT(steady_clock::now() - start, seconds(20));
}

} // namespace
} // namespace nuvro::test
