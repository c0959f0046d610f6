// A reader's opener of outside files, as it runs beside a real reader between two reads: not
// dumpable, so that no other process of the account reads its memory, its environment or its
// descriptors, and under a seccomp filter of its own.

#include "account_process.h"
#include "company_database.h"
#include "files.h"
#include "private_engine_locks.h"
#include "reader_process.h"
#include "reader_protocol.h"
#include "recorded_reader.h"
#include "temporary_folder.h"
#include "test_account.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <variant>
#include <vector>

namespace nuvro::test {
namespace {

namespace fs = std::filesystem;

// The first child of process, 0 when it has none.
long FirstChildOf(long process) {
    const std::string list = ReadFile("/proc/" + std::to_string(process) + "/task/" +
                                      std::to_string(process) + "/children");
    return std::atol(list.c_str());
}

// The line of /proc/<process>/status that starts with field, without the field's name.
std::string StatusField(long process, const std::string& field) {
    const std::string status = ReadFile("/proc/" + std::to_string(process) + "/status");
    const std::size_t start = status.find("\n" + field + ":");
    if (start == std::string::npos) {
        return "?";
    }
    const std::size_t value = status.find_first_not_of(" \t", start + field.size() + 2);
    return status.substr(value, status.find('\n', value) - value);
}

// Whether this process opens the environment of process: the kernel grants that to the same
// account, without the capability to trace any process, only while the process is dumpable
// (and holds no capability this one lacks).
std::string EnvironmentSeen(long process) {
    const std::string path = "/proc/" + std::to_string(process) + "/environ";
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return strerrorname_np(errno);
    }
    close(file);
    return "seen";
}

// What this process sees of a reader's opener, one line each, once the reader has read path.
std::string OpenerOfAReaderOf(const std::string& path) {
    using namespace std::chrono;
    const TRecordedReader recorded(NUVRO_COMPANY_READER);
    TReaderProcess reader(recorded.Program());
    if (!reader.Send(EncodeRequest(TCredentialsMessage{TestAccount}) +
                         EncodeRequest(TReadRequest{path}),
                     steady_clock::now() + SendLimit)) {
        return "the reader took no request";
    }
    TAnswerDecoder decoder;
    std::vector<TAnswer> answers;
    for (const auto deadline = steady_clock::now() + seconds(30);
         answers.empty() && steady_clock::now() < deadline;) {
        WaitForOutput({&reader}, milliseconds(100));
        const auto got = reader.ReadAvailable();
        if (!got) {
            return "the reader's output ended";
        }
        decoder.FeedInto(*got, answers);
    }
    if (answers.size() != 1 || !std::holds_alternative<TCompanyAnswer>(answers[0])) {
        return "the reader read no company";
    }
    // The reader waits for its next request; its opener waits for the reader's.
    const long readerId = recorded.StartedIds().at(0);
    const long opener = FirstChildOf(readerId);
    if (opener == 0) {
        return "the reader has no opener";
    }
    const std::string seen = "name: " + ReadFile("/proc/" + std::to_string(opener) + "/comm") +
                             "environment: " + EnvironmentSeen(opener) + "\n" +
                             "reader's environment: " + EnvironmentSeen(readerId) + "\n" +
                             "seccomp: " + StatusField(opener, "Seccomp") + "\n" +
                             "filters: " + StatusField(opener, "Seccomp_filters") + "\n";
    reader.CloseInput();
    return seen + "reader: " + reader.EndBy(steady_clock::now() + seconds(30)) + "\n";
}

// As an ordinary account, whose reader holds no capability: root's would hold more than any
// process of root's without the capability to trace, and the kernel would refuse it the
// reader's environment for that alone.
TEST(OutsideOpenerProcess, IsNotDumpableAndRunsUnderAFilterOfItsOwn) {
    const TPrivateEngineLocks engineLocks;
    const TTemporaryFolder data;
    const std::string path = (data.Path() / "a.Nuvro").string();
    MakeCompanyDatabase(path, {"--name", "Padaria Modelo"});
    fs::permissions(data.Path(), fs::perms::all);
    fs::permissions(path, fs::perms::all);
    TAccountProcess account(OrdinaryTestAccount, [&](const TAccountProcess::TReport& report) {
        report(OpenerOfAReaderOf(path));
    });
    // The reader itself stays dumpable: what is refused is the opener's alone.
    EXPECT_EQ(account.NextMessage(), "name: nuvro-outside\n"
                                     "environment: EACCES\n"
                                     "reader's environment: seen\n"
                                     "seccomp: 2\n"
                                     "filters: 1\n"
                                     "reader: exit code 0\n");
    EXPECT_EQ(account.Wait(), 0);
}

} // namespace
} // namespace nuvro::test
