// The real reader program, started as the launcher starts it, on every platform (under Wine
// too, where no client library is installed): its answers come back through the pipes exactly
// as reading in this process gives them, and it ends when its launcher is done with it.

#include "client_library.h"
#include "company_reader.h"
#include "company_scan.h"
#include "files.h"
#include "folder_search.h"
#include "reader_program_location.h"
#include "reader_protocol.h"
#include "temporary_folder.h"
#include "test_account.h"

#include <gtest/gtest.h>
#include <string>
#include <variant>
#include <vector>

namespace nuvro::test {
namespace {

const TCredentials Account = TestAccount;

// A deadline for one send.
std::chrono::steady_clock::time_point Soon() {
    return std::chrono::steady_clock::now() + SendLimit;
}

TScanOutcome ReadThroughReaders(const std::string& folder, std::size_t readers) {
    TCompanyScan scan(TScanSettings{CompanyReaderProgram(), readers, [] { return Account; }},
                      CompanyFilePaths(folder));
    while (!scan.Advance(std::chrono::milliseconds(100))) {
    }
    return scan.TakeOutcome();
}

std::string ReadInThisProcess(const std::string& path) {
    TCompanyReader reader(DefaultClientLibraryFileName, Account);
    try {
        reader.ReadCompany(path);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "read";
}

// What the reader writes until its output ends (or 30 s have passed).
std::string OutputUntilItsEnd(TReaderProcess& reader) {
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        WaitForOutput({&reader}, std::chrono::milliseconds(100));
        const auto got = reader.ReadAvailable();
        if (!got) {
            break;
        }
        output += *got;
    }
    return output;
}

// Files that are no databases: the first one listed fails with the message this process gets
// for it, whether the client library is there (an engine error) or not (a loading error).
TEST(ReaderProgram, AnswersWhatReadingInThisProcessGives) {
    TTemporaryFolder data;
    WriteFile(data.Path() / "a.Nuvro", "This is no Firebird database.\n");
    WriteFile(data.Path() / "b.Nuvro", "Nor is this.\n");
    const std::vector<std::string> paths = CompanyFilePaths(data.WithSeparator());
    ASSERT_EQ(paths.size(), 2u);
    const std::string expected = ReadInThisProcess(paths[0]);
    ASSERT_NE(expected, "read");
    for (const std::size_t readers : {std::size_t{1}, std::size_t{2}}) {
        const TScanOutcome outcome = ReadThroughReaders(data.WithSeparator(), readers);
        EXPECT_TRUE(outcome.Companies.empty());
        EXPECT_EQ(outcome.Failure, expected) << readers << " readers";
    }
}

// The end the scan gives its readers: the reads already sent are answered, and the reader
// leaves between two reads instead of being killed inside the engine.
TEST(ReaderProgram, AnswersTheReadsItWasSentThenEndsByItselfWhenItsInputCloses) {
    TTemporaryFolder data;
    WriteFile(data.Path() / "a.Nuvro", "This is no Firebird database.\n");
    const std::string path = (data.Path() / "a.Nuvro").string();
    TReaderProcess reader(CompanyReaderProgram());
    ASSERT_TRUE(reader.Send(EncodeRequest(TCredentialsMessage{Account}) +
                                EncodeRequest(TReadRequest{path}) +
                                EncodeRequest(TReadRequest{path}),
                            Soon()));
    reader.CloseInput();
    EXPECT_FALSE(reader.Send(EncodeRequest(TReadRequest{path}), Soon()));

    TAnswerDecoder decoder;
    const std::vector<TAnswer> answers = decoder.Feed(OutputUntilItsEnd(reader));
    ASSERT_EQ(answers.size(), 2u);
    for (const TAnswer& answer : answers) {
        ASSERT_TRUE(std::holds_alternative<TFailureAnswer>(answer));
        EXPECT_EQ(std::get<TFailureAnswer>(answer).Message, ReadInThisProcess(path));
    }
    EXPECT_EQ(reader.EndBy(std::chrono::steady_clock::now() + std::chrono::seconds(30)),
              "exit code 0");
}

TEST(ReaderProgram, EndsWithExitCodeThreeOnMalformedInput) {
    TReaderProcess reader(CompanyReaderProgram());
    ASSERT_TRUE(reader.Send(std::string("X\x01\x00\x00\x00", 5) + "?", Soon()));
    EXPECT_EQ(OutputUntilItsEnd(reader), "");
    EXPECT_EQ(reader.EndBy(std::chrono::steady_clock::now() + std::chrono::seconds(30)),
              "exit code 3");
}

} // namespace
} // namespace nuvro::test
