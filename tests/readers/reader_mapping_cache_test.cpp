// The real reader with its mapping cache on and off (NUVRO_MAPPING_CACHE=0): the same answers to
// the byte for every kind of company file, read over and over by one reader; the engine's own
// mappings go through the cache; a reader killed or crashed with the cache holding the engine's
// memory leaves nothing behind for the next one.

#include "company_database.h"
#include "environment_variable.h"
#include "files.h"
#include "private_engine_locks.h"
#include "reader_process.h"
#include "reader_protocol.h"
#include "recorded_reader.h"
#include "shell_quoted.h"
#include "temporary_folder.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <sys/wait.h>
#include <variant>
#include <vector>

namespace nuvro::test {
namespace {

namespace fs = std::filesystem;

const TCredentials Account{"SYSDBA", "masterkey"};
constexpr int Rounds = 5;

struct TReaderRun {
    int Status = -1; // as waitpid gives it
    std::string Output;
    std::string Errors;
};

// Runs the reader on requests with the cache on or off, and environment settings before it.
TReaderRun RunReader(bool cache, const std::string& requests, const std::string& settings = "") {
    const TTemporaryFolder folder;
    WriteFile(folder.Path() / "in", requests);
    const std::string command = "exec env NUVRO_MAPPING_CACHE=" + std::string(cache ? "1" : "0") +
                                " " + settings + " " + ShellQuoted(NUVRO_COMPANY_READER) + " <" +
                                ShellQuoted((folder.Path() / "in").string()) + " >" +
                                ShellQuoted((folder.Path() / "out").string()) + " 2>" +
                                ShellQuoted((folder.Path() / "errors").string());
    TReaderRun run;
    run.Status = std::system(command.c_str());
    run.Output = ReadFile(folder.Path() / "out");
    run.Errors = ReadFile(folder.Path() / "errors");
    return run;
}

std::string Requests(const std::vector<std::string>& paths, int rounds) {
    std::string requests = EncodeRequest(TCredentialsMessage{Account});
    for (int round = 0; round < rounds; ++round) {
        for (const std::string& path : paths) {
            requests += EncodeRequest(TReadRequest{path});
        }
    }
    return requests;
}

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class ReaderMappingCache : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        samples_ = std::make_unique<TTemporaryFolder>();
        // Every kind of company file the fixtures know: character sets, numeric identifiers,
        // nulls, no row, no table, a missing column, more rows.
        const std::vector<std::vector<std::string>> kinds = {
            {"--name", "Padaria Modelo", "--id", "12.345.678/0001-95"},
            {"--name", "Água Viva", "--id", "11222333000181", "--charset", "UTF8"},
            {"--name", "Pão de Açúcar", "--id", "45987321000110", "--charset", "ISO8859_1"},
            {"--name", "Café Açaí", "--id", "123.456.789-09", "--charset", "NONE"},
            {"--name", "Açougue", "--id", "98765432100", "--charset", "OCTETS"},
            {"--name", "Numérica", "--id", "45987321000110", "--id-type", "NUMERIC(14,0)"},
            {"--name", "Inteira", "--id", "12345678909", "--id-type", "BIGINT"},
            {"--name", "Fixa", "--id", "11222333000181", "--id-type", "CHAR(20)"},
            {"--null-name", "--id", "00000000000"},
            {"--name", "Sem Documento", "--null-id"},
            {"--no-row"},
            {"--no-table"},
            {"--without", "CPFCNPJ"},
            {"--name", "Primeira", "--id", "1", "--row", "Segunda", "2"},
        };
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            const fs::path file = samples_->Path() / ("kind" + std::to_string(i) + ".Nuvro");
            MakeCompanyDatabase(file, kinds[i]);
            paths_.push_back(file.string());
        }
        WriteFile(samples_->Path() / "text.Nuvro", "This is no Firebird database.\n");
        paths_.push_back((samples_->Path() / "text.Nuvro").string());
        paths_.push_back((samples_->Path() / "missing.Nuvro").string());

        damaged_ = (samples_->Path() / "damaged.Nuvro").string();
        ASSERT_TRUE(MakeHostileDatabase("damaged-page", damaged_));
    }
    static void TearDownTestSuite() { samples_.reset(); }

    static std::unique_ptr<TTemporaryFolder> samples_;
    static std::vector<std::string> paths_;
    static std::string damaged_;
    TPrivateEngineLocks engineLocks_;
};

std::unique_ptr<TTemporaryFolder> ReaderMappingCache::samples_;
std::vector<std::string> ReaderMappingCache::paths_;
std::string ReaderMappingCache::damaged_;

TEST_F(ReaderMappingCache, AnswersEveryKindOfFileByteForByteAsWithoutIt) {
    const std::string requests = Requests(paths_, Rounds);
    const TReaderRun without = RunReader(false, requests);
    const TReaderRun with = RunReader(true, requests);
    ASSERT_TRUE(WIFEXITED(without.Status) && WEXITSTATUS(without.Status) == 0) << without.Errors;
    ASSERT_TRUE(WIFEXITED(with.Status) && WEXITSTATUS(with.Status) == 0) << with.Errors;
    EXPECT_EQ(with.Output, without.Output);

    // Every read answered, the same way in every round, with records and failures both.
    TAnswerDecoder decoder;
    const std::vector<TAnswer> answers = decoder.Feed(with.Output);
    ASSERT_EQ(answers.size(), Rounds * paths_.size());
    std::size_t records = 0;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(EncodeAnswer(answers[i]), EncodeAnswer(answers[i % paths_.size()])) << i;
        records += std::holds_alternative<TCompanyAnswer>(answers[i]) ? 1 : 0;
    }
    EXPECT_GT(records, 0u);
    EXPECT_LT(records, answers.size());
}

TEST_F(ReaderMappingCache, CrashesOnADamagedFileAfterTheSameAnswersAsWithoutIt) {
    std::string requests = Requests(paths_, 2);
    requests += EncodeRequest(TReadRequest{damaged_});
    const TReaderRun without = RunReader(false, requests);
    const TReaderRun with = RunReader(true, requests);
    // A signal, or an exit code where the sanitizers report the crash.
    ASSERT_NE(without.Status, 0);
    EXPECT_EQ(with.Status, without.Status);
    EXPECT_EQ(with.Output, without.Output);
}

TEST_F(ReaderMappingCache, TakesTheEnginesMappingsThroughTheCache) {
    if (!NUVRO_READER_HAS_MAPPING_CACHE) {
        GTEST_SKIP() << "this build's reader has no mapping cache (sanitizers)";
    }
    const TReaderRun run = RunReader(true, Requests({paths_[0]}, 1), "LD_DEBUG=bindings");
    ASSERT_TRUE(WIFEXITED(run.Status)) << run.Errors;
    for (const std::string symbol : {"mmap64", "munmap"}) {
        const std::string binding = "nuvro-company-reader [0]: normal symbol `" + symbol + "'";
        bool engine = false;
        std::size_t start = 0;
        for (std::size_t end; (end = run.Errors.find('\n', start)) != std::string::npos;
             start = end + 1) {
            const std::string line = run.Errors.substr(start, end - start);
            engine = engine || (line.find("/libEngine12.so ") != std::string::npos &&
                                line.find(binding) != std::string::npos);
        }
        EXPECT_TRUE(engine) << symbol;
    }
}

// The kinds of files in folder: names without the engine's identifiers and random parts
// ("fb_lock_00fe...", "fb_trace_0PCUsJ").
std::set<std::string> FileKinds(const fs::path& folder) {
    std::set<std::string> kinds;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const std::size_t last = name.rfind('_');
        kinds.insert(last != std::string::npos && name.find('_') != last ? name.substr(0, last)
                                                                         : name);
    }
    return kinds;
}

// Killed between two reads or crashed in the engine, with the cache holding what the engine
// gave back: the process is gone, the next reader of the same engine lock folder reads the same
// files with the same answers, and the lock folder holds what the same end without the cache
// leaves there (a killed engine leaves some files of its own either way).
TEST_F(ReaderMappingCache, AReaderKilledOrCrashedWithItsCacheInUseLeavesNothingBehind) {
    const std::string requests = Requests(paths_, 2);
    const std::string expected = RunReader(false, requests).Output;
    const std::set<std::string> sharedMemory = Names("/dev/shm");

    for (const bool crash : {false, true}) {
        std::set<std::string> leftWithout;
        std::string endWithout;
        for (const bool cache : {false, true}) {
            const std::string context = std::string(crash ? "crashed" : "killed") +
                                        (cache ? ", with the cache" : ", without the cache");
            const TPrivateEngineLocks locks;
            const TEnvironmentVariable setting("NUVRO_MAPPING_CACHE", cache ? "1" : "0");
            const TRecordedReader recorded(NUVRO_COMPANY_READER);
            {
                TReaderProcess reader(recorded.Program());
                ASSERT_TRUE(reader.Send(
                    requests + (crash ? EncodeRequest(TReadRequest{damaged_}) : std::string()),
                    std::chrono::steady_clock::now() + SendLimit));
                // All of the answers first, so that the end comes between reads.
                std::string output;
                while (output.size() < expected.size()) {
                    WaitForOutput({&reader}, std::chrono::milliseconds(100));
                    const auto got = reader.ReadAvailable();
                    ASSERT_TRUE(got.has_value()) << context << ": the reader ended early";
                    output += *got;
                }
                ASSERT_EQ(output, expected) << context;
                if (crash) {
                    const std::string end =
                        reader.EndBy(std::chrono::steady_clock::now() + std::chrono::seconds(30));
                    EXPECT_NE(end, "exit code 0") << context;
                    if (cache) {
                        EXPECT_EQ(end, endWithout) << context;
                    } else {
                        endWithout = end;
                    }
                } else {
                    reader.Kill();
                }
            }
            ExpectNoReaderLeft(recorded.StartedIds());
            const TReaderRun next = RunReader(true, requests);
            EXPECT_TRUE(WIFEXITED(next.Status) && WEXITSTATUS(next.Status) == 0) << next.Errors;
            EXPECT_EQ(next.Output, expected) << context;
            const std::set<std::string> left = FileKinds(std::getenv("FIREBIRD_LOCK"));
            if (cache) {
                EXPECT_EQ(left, leftWithout) << context;
            } else {
                leftWithout = left;
            }
        }
    }
    EXPECT_EQ(Names("/dev/shm"), sharedMemory);
}

} // namespace
} // namespace nuvro::test
