// The scan through reader processes over real database files: the same list and the same
// error as reading the files one by one in the folder's order, whatever fails where and with
// however many readers; files that crash or hang the engine fail alone; no reader stays.

#include "account_process.h"
#include "client_library.h"
#include "company_database.h"
#include "company_reader.h"
#include "company_scan.h"
#include "environment_variable.h"
#include "files.h"
#include "folder_search.h"
#include "one_by_one_scan.h"
#include "private_engine_locks.h"
#include "recorded_reader.h"
#include "scan_to_the_end.h"
#include "shell_quoted.h"
#include "temporary_folder.h"
#include "test_account.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace nuvro::test {
namespace {

namespace fs = std::filesystem;

const TCredentials Account = TestAccount;

// A time limit no sound read reaches: far longer than any takes, a fresh reader's start and
// first attach included, on a machine loaded with other builds and tests and under the
// sanitizers (measured: a scan of one file, 5 s in the plain build with two cores shared by
// sixteen busy processes). The tests where a file hangs for good wait it out; those that bound
// a fault (a reader's memory that grows without end) end it with this.
constexpr std::chrono::seconds HangLimit(30);

// The failure of the file at path once it has reached HangLimit.
std::string HangFailure(const std::string& path) {
    return "No answer from " + path + " after " + std::to_string(HangLimit.count()) + " s";
}

struct TScanRun {
    TScanOutcome Outcome;
    std::vector<long> ReaderIds;
};

// Scans folder, with the reader behind recorded when there is one; the run's readers have all
// ended on return.
TScanRun Scan(const std::string& folder, TScanSettings settings,
              const TRecordedReader* recorded = nullptr) {
    const std::size_t before = recorded != nullptr ? recorded->StartedIds().size() : 0;
    if (recorded != nullptr) {
        settings.ReaderProgram = recorded->Program();
    }
    TScanOutcome outcome = ScanToTheEnd(std::move(settings), CompanyFilePaths(folder));
    const std::vector<long> ids =
        recorded != nullptr ? recorded->StartedIds() : std::vector<long>{};
    return {std::move(outcome), {ids.begin() + static_cast<std::ptrdiff_t>(before), ids.end()}};
}

// What reading the files one after the other in this process gives.
TScanOutcome ScanOneByOne(const std::string& folder) {
    TCompanyReader reader(DefaultClientLibraryFileName, Account);
    TScanOutcome outcome;
    try {
        ScanCompanies(
            folder, [&](const std::string& path) { return reader.ReadCompany(path); },
            [&](std::string, TEmpresa company) { outcome.Companies.push_back(company); });
    } catch (const std::exception& error) {
        outcome.Failure = error.what();
    }
    return outcome;
}

void ExpectSameOutcome(const TScanOutcome& actual, const TScanOutcome& expected,
                       const std::string& context) {
    ASSERT_EQ(actual.Companies.size(), expected.Companies.size()) << context;
    for (std::size_t i = 0; i < actual.Companies.size(); ++i) {
        EXPECT_EQ(actual.Companies[i].Nome, expected.Companies[i].Nome) << context;
        EXPECT_EQ(actual.Companies[i].Documento, expected.Companies[i].Documento) << context;
        EXPECT_EQ(actual.Companies[i].Banco, expected.Companies[i].Banco) << context;
    }
    EXPECT_EQ(actual.Failure, expected.Failure) << context;
}

class CompanyScan : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        samples_ = std::make_unique<TTemporaryFolder>();
        const std::vector<std::vector<std::string>> companies = {
            {"--name", "Padaria Modelo", "--id", "12.345.678/0001-95"},
            {"--name", "Oficina do Bairro", "--id", "123.456.789-09"},
            {"--name", "Água Viva", "--id", "11222333000181", "--charset", "UTF8"},
            {"--name", "Pão de Açúcar", "--id", "45987321000110"},
            {"--null-name", "--id", "00000000000"},
        };
        for (std::size_t i = 0; i < companies.size(); ++i) {
            MakeCompanyDatabase(samples_->Path() / ("c" + std::to_string(i) + ".Nuvro"),
                                companies[i]);
        }
        ASSERT_TRUE(MakeHostileDatabase("endless-read", samples_->Path() / "endless.bin"));
        ASSERT_TRUE(MakeHostileDatabase("huge-page-cache", samples_->Path() / "huge-cache.bin"));
        ASSERT_TRUE(MakeHostileDatabase("slow-read", samples_->Path() / "slow.bin"));
    }
    static void TearDownTestSuite() { samples_.reset(); }

    // The healthy samples in the data folder; their names in the order the folder lists them.
    std::vector<std::string> AddSamples() {
        for (const auto& entry : fs::directory_iterator(samples_->Path())) {
            if (entry.path().extension() == ".Nuvro") {
                fs::copy_file(entry.path(), data_.Path() / entry.path().filename());
            }
        }
        return ListedNames(data_.Path());
    }
    // Replaces the database listed at position with a copy of the hostile sample.
    void Replace(const std::string& name, const std::string& hostile) {
        fs::copy_file(samples_->Path() / hostile, data_.Path() / name,
                      fs::copy_options::overwrite_existing);
    }

    static TScanSettings Settings(std::size_t readers,
                                  std::chrono::milliseconds limit = nuvro::AnswerLimit) {
        return TScanSettings{NUVRO_COMPANY_READER, readers, [] { return Account; }, limit};
    }
    TScanRun Scan(const std::string& folder, TScanSettings settings) {
        return test::Scan(folder, std::move(settings), &reader_);
    }

    static std::unique_ptr<TTemporaryFolder> samples_;
    // First of the test's own members, so that its readers and its own engine use it.
    TPrivateEngineLocks engineLocks_;
    TTemporaryFolder data_;
    TRecordedReader reader_{NUVRO_COMPANY_READER};
};

std::unique_ptr<TTemporaryFolder> CompanyScan::samples_;

TEST_F(CompanyScan, GivesWhatReadingOneByOneGivesWhereverTheFailingFileIsAndWithAnyReaders) {
    const std::vector<std::string> names = AddSamples();
    const std::string folder = data_.WithSeparator();
    const std::size_t last = names.size() - 1;
    for (const std::size_t broken : {std::size_t{99}, std::size_t{0}, last / 2, last}) {
        if (broken != 99) {
            WriteFile(data_.Path() / names[broken], "This is no Firebird database.\n");
        }
        const TScanOutcome expected = ScanOneByOne(folder);
        ASSERT_EQ(expected.Failure.has_value(), broken != 99);
        for (std::size_t readers = 1; readers <= 4; ++readers) {
            for (int run = 0; run < 3; ++run) {
                const TScanRun scan = Scan(folder, Settings(readers));
                ExpectSameOutcome(scan.Outcome, expected,
                                  "broken at " + std::to_string(broken) + ", " +
                                      std::to_string(readers) + " readers");
                EXPECT_LE(scan.ReaderIds.size(), readers);
                ExpectNoReaderLeft(scan.ReaderIds);
            }
        }
        for (const std::string& name : names) {
            fs::copy_file(samples_->Path() / name, data_.Path() / name,
                          fs::copy_options::overwrite_existing);
        }
    }
}

TEST_F(CompanyScan, LinksInALoopFailLikeACrashAtTheFirstOfThemListed) {
    fs::create_symlink("b.Nuvro", data_.Path() / "a.Nuvro");
    fs::create_symlink("a.Nuvro", data_.Path() / "b.Nuvro");
    AddSamples();
    const std::vector<std::string> names = ListedNames(data_.Path());
    std::size_t first = 0;
    while (names[first] != "a.Nuvro" && names[first] != "b.Nuvro") {
        ++first;
    }
    const TScanRun scan = Scan(data_.WithSeparator(), Settings(2));
    EXPECT_EQ(scan.Outcome.Companies.size(), first);
    EXPECT_EQ(scan.Outcome.Failure, "The database engine stopped while reading " +
                                        data_.WithSeparator() + names[first] + " (signal " +
                                        std::to_string(NUVRO_READER_CRASH_SIGNAL) + ")");
    ExpectNoReaderLeft(scan.ReaderIds);
}

// The crash comes in the middle of the folder, with readers at work on the files after it.
TEST_F(CompanyScan, ADamagedPageThatCrashesTheEngineFailsItsFileAlone) {
    const std::vector<std::string> names = AddSamples();
    const std::string folder = data_.WithSeparator();
    const std::size_t damaged = names.size() / 2;
    ASSERT_TRUE(MakeHostileDatabase("damaged-page", data_.Path() / names[damaged]));
    for (std::size_t readers : {std::size_t{1}, std::size_t{3}}) {
        const TScanRun scan = Scan(folder, Settings(readers));
        const std::string context = std::to_string(readers) + " readers";
        EXPECT_EQ(scan.Outcome.Companies.size(), damaged) << context;
        EXPECT_EQ(scan.Outcome.Failure, "The database engine stopped while reading " + folder +
                                            names[damaged] + " (signal " +
                                            std::to_string(NUVRO_READER_CRASH_SIGNAL) + ")")
            << context;
        ExpectNoReaderLeft(scan.ReaderIds);
    }
}

TEST_F(CompanyScan, AReadThatNeverEndsFailsAtTheLimitAndItsReaderIsEnded) {
    const std::vector<std::string> names = AddSamples();
    const std::string folder = data_.WithSeparator();
    Replace(names[1], "endless.bin");
    TScanSettings settings = Settings(2, HangLimit);
    settings.ReaderProgram = reader_.Program();
    std::optional<TSlowRead> slowest;
    const TScanOutcome outcome =
        ScanToTheEnd(settings, CompanyFilePaths(folder), [&](const TCompanyScan& scan) {
            if (const auto now = scan.SlowestRead();
                now && now->Time > std::chrono::milliseconds(500)) {
                slowest = now;
            }
        });
    ASSERT_TRUE(slowest.has_value());
    EXPECT_EQ(slowest->Path, folder + names[1]);
    EXPECT_EQ(outcome.Companies.size(), 1u);
    EXPECT_EQ(outcome.Failure, HangFailure(folder + names[1]));
    ExpectNoReaderLeft(reader_.StartedIds());
}

// Without a bound the engine takes hundreds of MB a second for such a header until the time
// limit ends its reader. The file fails at once, naming it, wherever it is listed and with any
// number of readers: within the bound the engine would shrink the cache to the memory left, and
// whether it then read the file depended on what its reader had done before (measured: with the
// reader's mapping cache off, a reader read it after another file). Reading in-process one by
// one has no bound, so one reader, which reads the files one by one in the folder's order, is
// the yardstick.
TEST_F(CompanyScan, AFileThatWantsMoreMemoryThanAReaderMayTakeFailsWhereverItIsListed) {
    const std::vector<std::string> names = AddSamples();
    const std::string folder = data_.WithSeparator();
    const std::size_t last = names.size() - 1;
    for (const char* mappingCache : {"1", "0"}) {
        const TEnvironmentVariable setting("NUVRO_MAPPING_CACHE", mappingCache);
        for (const std::size_t huge : {std::size_t{0}, last / 2, last}) {
            Replace(names[huge], "huge-cache.bin");
            const std::string failure = "The database engine ran out of memory while reading " +
                                        folder + names[huge] + " (more than 2048 MiB)";
            std::optional<TScanOutcome> oneByOne;
            for (const std::size_t readers : {std::size_t{1}, std::size_t{4}}) {
                const std::string context = "at " + std::to_string(huge) + ", " +
                                            std::to_string(readers) + " readers, mapping cache " +
                                            mappingCache;
                const TScanRun scan = Scan(folder, Settings(readers, HangLimit));
                EXPECT_EQ(scan.Outcome.Companies.size(), huge) << context;
                EXPECT_EQ(scan.Outcome.Failure, failure) << context;
                ExpectNoReaderLeft(scan.ReaderIds);
                if (oneByOne) {
                    ExpectSameOutcome(scan.Outcome, *oneByOne, context);
                } else {
                    oneByOne = scan.Outcome;
                }
            }
            fs::copy_file(samples_->Path() / names[huge], data_.Path() / names[huge],
                          fs::copy_options::overwrite_existing);
        }
    }
}

// Writes pages as the page cache size in the header of file, as gfix -buffers does; gives the
// file's page size.
std::uint16_t SetPageCache(const fs::path& file, std::uint32_t pages) {
    std::fstream header(file, std::ios::in | std::ios::out | std::ios::binary);
    std::uint16_t pageSize = 0;
    header.seekg(16);
    header.read(reinterpret_cast<char*>(&pageSize), sizeof pageSize);
    header.seekp(68);
    header.write(reinterpret_cast<const char*>(&pages), sizeof pages);
    EXPECT_TRUE(header.good()) << file;
    return pageSize;
}

// The line is the engine's bookkeeping for the header's page cache, the same in any reader:
// 1,048,576 pages (8 GiB of 8 KiB pages, which the engine maps and leaves untouched) are read,
// one page more fails. The engine writes its 640 MiB of bookkeeping for them, which takes more
// than a minute on a busy machine: the read gets a longer limit than the launcher's, and one
// reader (the line does not depend on their number; the failure side shows that).
TEST_F(CompanyScan, APageCacheWhoseBookkeepingFitsTheReadersMemoryIsReadAndOnePageMoreFails) {
    const std::vector<std::string> names = AddSamples();
    const std::string folder = data_.WithSeparator();
    const std::size_t last = names.size() - 1;
    for (const std::uint32_t pages : {std::uint32_t{1048576}, std::uint32_t{1048577}}) {
        ASSERT_EQ(SetPageCache(data_.Path() / names[last], pages), 8192);
        for (const std::size_t readers : {std::size_t{1}, std::size_t{4}}) {
            if (pages == 1048576 && readers > 1) {
                continue;
            }
            const std::string context =
                std::to_string(pages) + " pages, " + std::to_string(readers) + " readers";
            const TScanRun scan = Scan(folder, Settings(readers, std::chrono::minutes(5)));
            if (pages == 1048576) {
                EXPECT_EQ(scan.Outcome.Companies.size(), names.size()) << context;
                EXPECT_EQ(scan.Outcome.Failure, std::nullopt) << context;
            } else {
                EXPECT_EQ(scan.Outcome.Companies.size(), last) << context;
                EXPECT_EQ(scan.Outcome.Failure,
                          "The database engine ran out of memory while reading " + folder +
                              names[last] + " (more than 2048 MiB)")
                    << context;
            }
            ExpectNoReaderLeft(scan.ReaderIds);
        }
    }
}

// Caches that administrators give their databases, which a plain client reads holding a few
// hundred MB: read wherever they are listed (first, or after the other files), with one reader
// and with four, with the mapping cache and without it.
TEST_F(CompanyScan, LargePageCachesAreReadWhereverListedAndWhateverTheReaderReadBefore) {
    const std::vector<std::string> names = AddSamples();
    const std::string folder = data_.WithSeparator();
    const fs::path smallPages = data_.Path() / "small-pages.bin";
    RunIsql("CREATE DATABASE '" + smallPages.string() +
            "' USER 'SYSDBA' PASSWORD 'masterkey' PAGE_SIZE 4096;\n"
            "CREATE TABLE TGerEmpresa (NomeFantasia VARCHAR(60), CPFCNPJ VARCHAR(20));\n"
            "INSERT INTO TGerEmpresa VALUES ('Padaria Modelo', '12345678000195');\nCOMMIT;\n");
    const struct {
        const char* file;
        std::uint16_t pageSize;
        std::uint32_t pages;
    } caches[] = {{nullptr, 8192, 300000}, {"small-pages.bin", 4096, 400000}};
    for (const auto& cache : caches) {
        for (const std::size_t at : {std::size_t{0}, names.size() - 1}) {
            const fs::path file = data_.Path() / names[at];
            if (cache.file != nullptr) {
                fs::copy_file(data_.Path() / cache.file, file,
                              fs::copy_options::overwrite_existing);
            }
            ASSERT_EQ(SetPageCache(file, cache.pages), cache.pageSize);
            for (const char* mappingCache : {"1", "0"}) {
                const TEnvironmentVariable setting("NUVRO_MAPPING_CACHE", mappingCache);
                for (const std::size_t readers : {std::size_t{1}, std::size_t{4}}) {
                    const std::string context =
                        std::to_string(cache.pages) + " pages of " +
                        std::to_string(cache.pageSize) + " at " + std::to_string(at) + ", " +
                        std::to_string(readers) + " readers, mapping cache " + mappingCache;
                    const TScanRun scan = Scan(folder, Settings(readers));
                    EXPECT_EQ(scan.Outcome.Failure, std::nullopt) << context;
                    EXPECT_EQ(scan.Outcome.Companies.size(), names.size()) << context;
                    ExpectNoReaderLeft(scan.ReaderIds);
                }
            }
            fs::copy_file(samples_->Path() / names[at], file, fs::copy_options::overwrite_existing);
        }
    }
}

// This process's start time as /proc gives it, which names it in a reader's lock folder.
std::string OwnStartTime() {
    std::ifstream stat("/proc/self/stat");
    const std::string text{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
    std::istringstream fields(text.substr(text.rfind(')') + 1));
    std::string field;
    for (int i = 0; i < 20; ++i) {
        fields >> field;
    }
    return field;
}

// The id of a process that has ended.
long EndedProcessId() {
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    return child;
}

// Each reader keeps the engine's locks in a folder of its own inside FIREBIRD_LOCK and removes
// it when it ends; a reader killed inside the engine leaves its folder, and the next reader
// removes it, as it removes those of every reader whose process is gone (its id reused by
// another process included). Later engine users of the shared folder meet nothing of theirs.
TEST_F(CompanyScan, AReaderKilledInsideTheEngineLeavesNothingLaterEngineUsersMeet) {
    const fs::path locks = std::getenv("FIREBIRD_LOCK");
    const std::string living = "nuvro-reader-" + std::to_string(getpid()) + "-" + OwnStartTime();
    const std::vector<std::string> kept = {living, "fb_lock_of_another_engine"};
    for (const std::string& name : kept) {
        fs::create_directory(locks / name);
    }
    fs::create_directory(locks / ("nuvro-reader-" + std::to_string(EndedProcessId()) + "-1"));
    fs::create_directory(locks / ("nuvro-reader-" + std::to_string(getpid()) + "-1"));
    WriteFile(locks / ("nuvro-reader-" + std::to_string(getpid()) + "-1") / "fb_lock_x", "x");

    const std::vector<std::string> names = AddSamples();
    const std::string folder = data_.WithSeparator();
    Replace(names[1], "endless.bin");
    const TScanRun killed = Scan(folder, Settings(2, HangLimit));
    EXPECT_EQ(killed.Outcome.Failure, HangFailure(folder + names[1]));
    ExpectNoReaderLeft(killed.ReaderIds);
    std::vector<std::string> left = ListedNames(locks);
    std::erase_if(left, [&](const std::string& name) {
        return std::find(kept.begin(), kept.end(), name) != kept.end();
    });
    ASSERT_EQ(left.size(), 1u) << "the killed reader's folder alone";
    EXPECT_TRUE(left[0].starts_with("nuvro-reader-" + std::to_string(killed.ReaderIds[0]) + "-") ||
                left[0].starts_with("nuvro-reader-" + std::to_string(killed.ReaderIds[1]) + "-"))
        << left[0];

    fs::copy_file(samples_->Path() / names[1], data_.Path() / names[1],
                  fs::copy_options::overwrite_existing);
    const TScanRun after = Scan(folder, Settings(4, HangLimit));
    EXPECT_EQ(after.Outcome.Failure, std::nullopt);
    EXPECT_EQ(after.Outcome.Companies.size(), names.size());
    std::vector<std::string> remaining = ListedNames(locks);
    std::sort(remaining.begin(), remaining.end());
    EXPECT_EQ(remaining, (std::vector<std::string>{"fb_lock_of_another_engine", living}));

    // isql-fb, through the same lock folder as the readers, opens every file at once.
    const fs::path script = data_.Path() / "open-all.sql";
    std::ofstream sql(script);
    for (const std::string& name : names) {
        sql << "CONNECT '" << folder + name << "' USER 'SYSDBA' PASSWORD 'masterkey';\n"
            << "SELECT COUNT(*) FROM TGerEmpresa;\n";
    }
    sql.close();
    const std::string command =
        "timeout 30 isql-fb -q -b -i " + ShellQuoted(script.string()) + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST_F(CompanyScan, StartsTheOtherReadersOnlyWhenTheFilesLeftAreWorthIt) {
    TScanSettings settings = Settings(3);
    settings.ExtraReaders = TExtraReaders::WhenWorthIt;

    // A few files: the first reader takes two at once and is done with them before another
    // would be worth starting. Two, so that the estimate, made after the first two answers,
    // finds no file left whatever a loaded machine (a sanitizer build beside other work) makes
    // of the answers' times; the latest start is put off for the same reason.
    const std::string folder = data_.WithSeparator();
    for (const std::string name : {"c0.Nuvro", "c1.Nuvro"}) {
        fs::copy_file(samples_->Path() / name, data_.Path() / name);
    }
    TScanSettings patient = settings;
    patient.ExtraReadersAfter = std::chrono::minutes(10);
    const TScanRun few = Scan(folder, patient);
    ExpectSameOutcome(few.Outcome, ScanOneByOne(folder), "a few files");
    EXPECT_EQ(few.ReaderIds.size(), 1u);
    ExpectNoReaderLeft(few.ReaderIds);

    // Many, once the latest start has come: the others join in, and the outcome is still that
    // of the folder's order, a failure near the end included. The latest start is the scan's
    // first step, so that the others start while the first reader is at work on any machine:
    // with the default second, a machine fast enough reads all these files before it comes,
    // and then one reader is the right choice. (When the estimate says yes is a case of
    // ExtraReadersWorthIt.) Each of these reads costs tens of milliseconds, so the readers
    // share the work.
    for (int i = 0; i < 60; ++i) {
        fs::copy_file(samples_->Path() / "slow.bin",
                      data_.Path() / ("many" + std::to_string(i) + ".Nuvro"));
    }
    const std::vector<std::string> all = ListedNames(data_.Path());
    WriteFile(data_.Path() / all[all.size() - 2], "This is no Firebird database.\n");
    TScanSettings eager = settings;
    eager.ExtraReadersAfter = std::chrono::milliseconds(0);
    const TScanRun many = Scan(folder, eager);
    ExpectSameOutcome(many.Outcome, ScanOneByOne(folder), "many files");
    EXPECT_EQ(many.ReaderIds.size(), 3u);
    ExpectNoReaderLeft(many.ReaderIds);
}

// Each record's path is the one the launcher sent, byte for byte: the name as the folder lists
// it, and for a symbolic link the link's own path, not where it leads.
TEST_F(CompanyScan, EachCompanyHasThePathTheLauncherSentAccentedOrThroughALink) {
    // The reader runs in whatever locale it is started with, "C" included; file names are the
    // folder's bytes all the same.
    fs::copy_file(samples_->Path() / "c0.Nuvro",
                  data_.Path() / "Padaria S\xC3\xA3o Jo\xC3\xA3o \xE2\x98\x83.Nuvro");
    const TTemporaryFolder elsewhere;
    fs::copy_file(samples_->Path() / "c3.Nuvro", elsewhere.Path() / "P\xC3\xA3o.Nuvro");
    fs::create_symlink(elsewhere.Path() / "P\xC3\xA3o.Nuvro",
                       data_.Path() / "Liga\xC3\xA7\xC3\xA3o.Nuvro");
    const std::string folder = data_.WithSeparator();
    const std::vector<std::string> names = ListedNames(data_.Path());
    for (const std::size_t readers : {std::size_t{1}, std::size_t{2}}) {
        const TScanRun run = Scan(folder, Settings(readers));
        EXPECT_EQ(run.Outcome.Failure, std::nullopt);
        ASSERT_EQ(run.Outcome.Companies.size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            const TEmpresa& company = run.Outcome.Companies[i];
            EXPECT_EQ(company.Banco, folder + names[i]);
            EXPECT_EQ(company.Nome,
                      names[i].starts_with("Padaria") ? "Padaria Modelo" : "Pão de Açúcar");
        }
    }
}

// The CNPJ shows the short date's separator of the user's LC_TIME, as the readers inherit it
// from the launcher's environment (LC_ALL first, then LC_TIME).
TEST_F(CompanyScan, FormatsTheCnpjWithTheDateSeparatorOfTheUsersTimeLocale) {
    fs::copy_file(samples_->Path() / "c2.Nuvro", data_.Path() / "c.Nuvro");
    struct TCase {
        const char* All;
        const char* Time;
        const char* Expected;
    };
    const TCase cases[] = {
        {"C", nullptr, "11.222.333/0001-81"},
        {"de_DE.UTF-8", nullptr, "11.222.333.0001-81"},
        {"nl_NL.UTF-8", nullptr, "11.222.333-0001-81"},
        {nullptr, "de_DE.UTF-8", "11.222.333.0001-81"},
        {nullptr, "nl_NL.UTF-8", "11.222.333-0001-81"},
    };
    for (const TCase& c : cases) {
        const std::string locale = c.All != nullptr ? c.All : c.Time;
        const locale_t available = newlocale(LC_TIME_MASK, locale.c_str(), locale_t{});
        ASSERT_NE(available, locale_t{}) << locale << " is missing: scripts/setup makes it";
        freelocale(available);
        const TEnvironmentVariable all("LC_ALL", c.All);
        const TEnvironmentVariable time("LC_TIME", c.Time);
        const TEnvironmentVariable lang("LANG", "C.UTF-8");
        const TScanRun run = Scan(data_.WithSeparator(), Settings(1));
        const std::string context = std::string(c.All != nullptr ? "LC_ALL=" : "LC_TIME=") + locale;
        ASSERT_EQ(run.Outcome.Failure, std::nullopt) << context;
        ASSERT_EQ(run.Outcome.Companies.size(), 1u) << context;
        EXPECT_EQ(run.Outcome.Companies[0].Documento, c.Expected) << context;
    }
}

TEST_F(CompanyScan, StartsNoReaderAndAsksNoCredentialsWithoutFiles) {
    bool asked = false;
    TScanSettings settings = Settings(4);
    settings.Credentials = [&] {
        asked = true;
        return Account;
    };
    settings.ReaderProgram = reader_.Program();
    TCompanyScan scan(settings, CompanyFilePaths(data_.WithSeparator() + "missing/"));
    EXPECT_TRUE(scan.Advance(std::chrono::milliseconds(0)));
    EXPECT_TRUE(reader_.StartedIds().empty());
    EXPECT_FALSE(asked);
    const TScanOutcome outcome = scan.TakeOutcome();
    EXPECT_TRUE(outcome.Companies.empty());
    EXPECT_FALSE(outcome.Failure);
}

TEST_F(CompanyScan, WhatFailsBeforeAnyReadFailsTheFirstFile) {
    AddSamples();
    const std::string folder = data_.WithSeparator();
    TScanSettings refused = Settings(2);
    refused.Credentials = []() -> TCredentials {
        throw std::runtime_error(
            "The settings file /etc/xdg/Nuvro/Nuvro.ini may be read by others");
    };
    EXPECT_EQ(Scan(folder, refused).Outcome.Failure,
              "The settings file /etc/xdg/Nuvro/Nuvro.ini may be read by others");

    TScanSettings missing = Settings(2);
    missing.ReaderProgram = folder + "no-such-reader";
    const TScanRun run = test::Scan(folder, missing);
    EXPECT_TRUE(run.Outcome.Companies.empty());
    EXPECT_EQ(run.Outcome.Failure, "Unable to start the company reader " + folder +
                                       "no-such-reader: No such file or directory");
}

TEST_F(CompanyScan, AReaderThatAnswersNonsenseFailsItsFileWithTheProtocolsMessage) {
    const std::vector<std::string> names = AddSamples();
    const fs::path nonsense = data_.Path() / "nonsense-reader";
    WriteFile(nonsense, "#!/bin/sh\nprintf 'Xgarbage'\nexec sleep 30\n");
    fs::permissions(nonsense, fs::perms::owner_all);
    const TRecordedReader recorded(nonsense.string());
    const TScanRun run = test::Scan(data_.WithSeparator(), Settings(1), &recorded);
    EXPECT_EQ(run.Outcome.Failure, "Malformed message from the company reader: unknown kind 88");
    ExpectNoReaderLeft(run.ReaderIds);
}

// The window waits on the scan only in the steps it asks for: a reader that lingers after its
// output has ended (an engine slow to end its threads) is waited for a step at a time and ended
// after the grace; one still inside the engine when the outcome is settled is waited for as
// long, then asked to end after its read and let go, and killed only at that read's time limit.
TEST_F(CompanyScan, NoStepWaitsLongerThanItWasAskedToForAReaderThatEndsSlowly) {
    using namespace std::chrono;
    const std::vector<std::string> names = AddSamples();
    const std::string folder = data_.WithSeparator();
    const auto timed = [](const auto& step) {
        const auto start = steady_clock::now();
        const auto result = step();
        return std::pair{result, steady_clock::now() - start};
    };

    const fs::path lingering = data_.Path() / "lingering-reader";
    WriteFile(lingering, "#!/bin/sh\nexec >&- <&-\nexec sleep 30\n");
    fs::permissions(lingering, fs::perms::owner_all);
    {
        const TRecordedReader recorded(lingering.string());
        TScanSettings settings = Settings(1);
        settings.ReaderProgram = recorded.Program();
        TCompanyScan scan(settings, CompanyFilePaths(folder));
        steady_clock::duration longest{};
        for (bool done = false; !done;) {
            const auto [finished, time] = timed([&] { return scan.Advance(milliseconds(50)); });
            done = finished;
            longest = std::max(longest, time);
        }
        EXPECT_LT(longest, milliseconds(1000));
        EXPECT_EQ(scan.TakeOutcome().Failure,
                  "The database engine stopped while reading " + folder + names[0] + " (signal 9)");
        EXPECT_TRUE(scan.ReadersEnded(milliseconds(0)));
        ExpectNoReaderLeft(recorded.StartedIds());
    }

    WriteFile(data_.Path() / names[0], "This is no Firebird database.\n");
    Replace(names[1], "endless.bin");
    TScanSettings settings = Settings(2, HangLimit);
    settings.ReaderProgram = reader_.Program();
    // The first file fails at once; the second reader has the endless one, and stays in it.
    TCompanyScan scan(settings, CompanyFilePaths(folder));
    AdvanceToTheEnd(scan);
    EXPECT_NE(scan.TakeOutcome().Failure, std::nullopt);
    const auto [ended, time] = timed([&] { return scan.ReadersEnded(milliseconds(50)); });
    EXPECT_FALSE(ended) << "the reader inside the engine ended by itself";
    EXPECT_LT(time, milliseconds(1000));
    const auto deadline = steady_clock::now() + ReaderEndGrace + seconds(5);
    while (!scan.ReadersEnded(milliseconds(50)) && steady_clock::now() < deadline) {
    }
    EXPECT_TRUE(scan.ReadersEnded(milliseconds(0)));
    // Let go, not killed inside the engine: asked to end after its read, and killed only when
    // that read reaches the time limit.
    const std::vector<long> ids = reader_.StartedIds();
    const auto running = [&] {
        return std::count_if(ids.begin(), ids.end(),
                             [](long id) { return kill(static_cast<pid_t>(id), 0) == 0; });
    };
    EXPECT_EQ(running(), 1);
    const auto limit = steady_clock::now() + 2 * HangLimit;
    while (running() > 0 && steady_clock::now() < limit) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    ExpectNoReaderLeft(ids);
}

// A length in the link's messages: 4 bytes, little-endian.
std::string Length(std::size_t length) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
    return bytes;
}

std::string Field(const std::string& text) {
    return Length(text.size()) + text;
}

// The shell's printf text of bytes: each byte as an octal escape.
std::string PrintfText(const std::string& bytes) {
    std::string text;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        text += '\\';
        text += static_cast<char>('0' + (value >> 6));
        text += static_cast<char>('0' + ((value >> 3) & 7));
        text += static_cast<char>('0' + (value & 7));
    }
    return text;
}

// A stand-in reader in the data folder (a real one sends only what the protocol encodes): it
// writes bytes at its start, in one write, and then stays without a word.
fs::path StandInReader(const fs::path& folder, const std::string& name, const std::string& bytes) {
    const fs::path reader = folder / name;
    WriteFile(reader, "#!/bin/sh\nprintf '" + PrintfText(bytes) + "'\nexec sleep 30\n");
    fs::permissions(reader, fs::perms::owner_all);
    return reader;
}

// Answers that came whole before a malformed message stand; the break fails the next file.
TEST_F(CompanyScan, AnswersBeforeAMalformedMessageStand) {
    const std::vector<std::string> names = AddSamples();
    const TRecordedReader recorded(StandInReader(data_.Path(), "half-good-reader",
                                                 EncodeAnswer(TCompanyAnswer{"A", ""}) + "Xgarbage")
                                       .string());
    const TScanRun run = test::Scan(data_.WithSeparator(), Settings(1), &recorded);
    ASSERT_EQ(run.Outcome.Companies.size(), 1u);
    EXPECT_EQ(run.Outcome.Companies[0].Nome, "A");
    EXPECT_EQ(run.Outcome.Companies[0].Banco, data_.WithSeparator() + names[0]);
    EXPECT_EQ(run.Outcome.Failure, "Malformed message from the company reader: unknown kind 88");
    ExpectNoReaderLeft(run.ReaderIds);
}

// The path of a company is the launcher's, never a reader's: a reader whose answer names a path
// (another company's file, a user's file) fails the file it was asked for with the protocol's
// message, and what it named reaches nothing.
TEST_F(CompanyScan, AReaderThatAnswersWithAPathFailsItsFileAndThePathGoesNowhere) {
    const std::vector<std::string> names = AddSamples();
    const std::string folder = data_.WithSeparator();
    // A company answer as it once was: the trade name, the tax id and the database's path.
    const auto answerNamingAPath = [](const std::string& path) {
        const std::string body = Field("Intrusa") + Field("1") + Field(path);
        return "E" + Length(body.size()) + body;
    };
    for (const std::size_t sound : {std::size_t{0}, std::size_t{1}}) {
        const std::string context = std::to_string(sound) + " sound answers first";
        const std::string bytes =
            (sound == 1 ? EncodeAnswer(TCompanyAnswer{"Padaria Modelo", "1"}) : std::string()) +
            answerNamingAPath(folder + names[2]);
        const TRecordedReader recorded(
            StandInReader(data_.Path(), "path-naming-reader", bytes).string());
        const TScanRun run = test::Scan(folder, Settings(1), &recorded);
        ASSERT_EQ(run.Outcome.Companies.size(), sound) << context;
        if (sound == 1) {
            EXPECT_EQ(run.Outcome.Companies[0].Banco, folder + names[0]) << context;
        }
        EXPECT_EQ(run.Outcome.Failure,
                  "Malformed message from the company reader: bytes after its last field")
            << context;
        ExpectNoReaderLeft(run.ReaderIds);
        fs::remove(data_.Path() / "path-naming-reader");
    }
}

// Two names of one file (a hard link, a symbolic link) are read one after the other by one
// reader: the engine opens a file for one process at a time, and reading both at once would
// fail one of them, whichever lost the race.
TEST_F(CompanyScan, NamesOfOneFileAreReadOneAfterTheOtherWhereverTheyAreListed) {
    for (int i = 0; i < 60; ++i) {
        fs::copy_file(samples_->Path() / ("c" + std::to_string(i % 4) + ".Nuvro"),
                      data_.Path() / ("f" + std::to_string(i) + ".Nuvro"));
    }
    const std::vector<std::string> names = ListedNames(data_.Path());
    const std::string folder = data_.WithSeparator();
    const std::size_t last = names.size() - 1;
    for (const std::size_t at : {std::size_t{0}, last / 2, last}) {
        // The link takes the place of the file listed at "at", naming its neighbour in the list,
        // which is read at about the same time; the symbolic link does the same two further on.
        const std::size_t hard = at;
        const std::size_t soft = at == last ? at - 2 : at + 2;
        const auto neighbour = [&](std::size_t i) { return names[i == last ? i - 1 : i + 1]; };
        fs::remove(data_.Path() / names[hard]);
        fs::create_hard_link(data_.Path() / neighbour(hard), data_.Path() / names[hard]);
        fs::remove(data_.Path() / names[soft]);
        fs::create_symlink(neighbour(soft), data_.Path() / names[soft]);
        ASSERT_EQ(ListedNames(data_.Path()), names);

        const TScanOutcome expected = ScanOneByOne(folder);
        ASSERT_EQ(expected.Failure, std::nullopt);
        for (int run = 0; run < 4; ++run) {
            const TScanRun scan = Scan(folder, Settings(4));
            ExpectSameOutcome(scan.Outcome, expected,
                              "links at " + std::to_string(at) + ", run " + std::to_string(run));
        }
        for (const std::size_t i : {hard, soft}) {
            fs::remove(data_.Path() / names[i]);
            fs::copy_file(samples_->Path() / "c0.Nuvro", data_.Path() / names[i]);
        }
    }
}

// The owner of the file path leads to, links followed.
uid_t OwnerOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_uid;
}

// The paths the launcher asked the reader started as id to read.
std::vector<std::string> PathsSentTo(const TRecordedReader& recorded, long id) {
    std::vector<std::string> paths;
    for (const TRequest& request : TRequestDecoder().Feed(recorded.RequestBytes(id))) {
        if (const auto* read = std::get_if<TReadRequest>(&request)) {
            paths.push_back(read->Path);
        }
    }
    return paths;
}

// A reader writes only the files of the owner of the first file it is sent, so that code a
// crafted file got to run in it reaches no file of another account: the launcher sends each
// reader the files of one owner. Owners alternate in the folder's order, the worst order for
// that; the outcome stays that of reading one by one, and with as many readers as owners or
// more, no reader is ended to make room for another owner's files.
TEST_F(CompanyScan, EachReaderIsSentTheFilesOfOneOwnerOnly) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "files of two owners need root";
    }
    const uid_t other = AccountUserId(OrdinaryTestAccount);
    for (int i = 0; i < 10; ++i) {
        fs::copy_file(samples_->Path() / ("c" + std::to_string(i % 4) + ".Nuvro"),
                      data_.Path() / ("o" + std::to_string(i) + ".Nuvro"));
    }
    const std::vector<std::string> names = ListedNames(data_.Path());
    const std::string folder = data_.WithSeparator();
    const auto giveAlternately = [&] {
        for (std::size_t i = 0; i < names.size(); ++i) {
            ASSERT_EQ(chown((folder + names[i]).c_str(), i % 2 == 0 ? 0 : other, 0), 0);
        }
    };
    const std::size_t middle = names.size() / 2;
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::size_t owners = 2;
    } cases[] = {
        {"alternating owners", [] {}},
        {"three owners mixed",
         [&] {
             // An owner with no account is an owner all the same.
             for (std::size_t i = 2; i < names.size(); i += 3) {
                 ASSERT_EQ(chown((folder + names[i]).c_str(), 4242, 0), 0);
             }
         },
         3},
        {"a damaged file in the middle",
         [&] { WriteFile(data_.Path() / names[middle], "This is no Firebird database.\n"); }},
        // A name listed among root's files that leads to the other owner's file listed just
        // before it: the link's owner is root, the file's is the other account.
        {"a link to the other owner's file",
         [&] {
             const std::size_t link = middle % 2 == 0 ? middle : middle + 1;
             fs::remove(data_.Path() / names[link]);
             fs::create_symlink(names[link - 1], data_.Path() / names[link]);
             fs::remove(data_.Path() / names[link + 2]);
             fs::create_hard_link(data_.Path() / names[link - 1], data_.Path() / names[link + 2]);
         }},
    };
    const TRecordedReader recorded(NUVRO_COMPANY_READER, TRecording::Requests);
    for (const auto& c : cases) {
        giveAlternately();
        c.arrange();
        ASSERT_EQ(ListedNames(data_.Path()), names) << c.name;
        const TScanOutcome expected = ScanOneByOne(folder);
        for (const TExtraReaders extra : {TExtraReaders::AtOnce, TExtraReaders::WhenWorthIt}) {
            for (const std::size_t readers : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
                const std::string context =
                    std::string(c.name) + ", " + std::to_string(readers) + " readers" +
                    (extra == TExtraReaders::AtOnce ? "" : ", others when worth it");
                TScanSettings settings = Settings(readers);
                settings.ExtraReaders = extra;
                const TScanRun scan = test::Scan(folder, settings, &recorded);
                ExpectSameOutcome(scan.Outcome, expected, context);
                if (readers >= c.owners) {
                    EXPECT_LE(scan.ReaderIds.size(), readers) << context;
                }
                std::size_t sent = 0;
                for (const long id : scan.ReaderIds) {
                    const std::vector<std::string> paths = PathsSentTo(recorded, id);
                    sent += paths.size();
                    for (const std::string& path : paths) {
                        EXPECT_EQ(OwnerOf(path), OwnerOf(paths.front()))
                            << context << ": reader " << id << " was sent " << paths.front()
                            << " and " << path;
                    }
                }
                EXPECT_GE(sent, scan.Outcome.Companies.size()) << context;
                ExpectNoReaderLeft(scan.ReaderIds);
            }
        }
        for (const std::string& name : names) {
            fs::remove(data_.Path() / name);
            const int number = std::stoi(name.substr(1));
            fs::copy_file(samples_->Path() / ("c" + std::to_string(number % 4) + ".Nuvro"),
                          data_.Path() / name);
        }
    }
}

} // namespace
} // namespace nuvro::test
