/*
 * Writes a shell script into a temporary folder that tests start in place of a company reader, and
 * reads back what it logged. Each start appends one process id to a shared log, which StartedIds
 * parses. Those ids then name the request logs and feed the checks that the processes are gone.
 */
#include "recorded_reader.h"

#include "files.h"
#include "shell_quoted.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace nuvro::test {

namespace fs = std::filesystem;

TRecordedReader::TRecordedReader(const std::string& readerProgram, TRecording recording) {
    const fs::path log = folder_.Path() / "started";
    std::string reader = ShellQuoted(readerProgram);
    if (recording == TRecording::Requests) {
        fs::create_directory(folder_.Path() / "requests");
        // The reader becomes the recorder's last argument, so the script execs the recorder, and
        // the logged id is also the name of its request file.
        reader = ShellQuoted(NUVRO_REQUEST_RECORDER) + " " +
                 ShellQuoted((folder_.Path() / "requests").string()) + " " + reader;
    }
    WriteFile(folder_.Path() / "nuvro-company-reader",
              "#!/bin/sh\necho $$ >>" + ShellQuoted(log.string()) + "\nexec " + reader + "\n");
    fs::permissions(folder_.Path() / "nuvro-company-reader", fs::perms::owner_all);
}

std::string TRecordedReader::Program() const {
    return (folder_.Path() / "nuvro-company-reader").string();
}

std::vector<long> TRecordedReader::StartedIds() const {
    std::vector<long> ids;
    std::ifstream log(folder_.Path() / "started");
    // Extraction fails at the end of the log or when it does not exist, so no starts give an empty
    // list.
    for (long id = 0; log >> id;) {
        ids.push_back(id);
    }
    return ids;
}

std::string TRecordedReader::RequestBytes(long id) const {
    return ReadFile(folder_.Path() / "requests" / std::to_string(id));
}

void ExpectNoReaderLeft(const std::vector<long>& ids) {
    for (const long id : ids) {
        // A successful kill leaves errno alone, so an old ESRCH could otherwise pass the second
        // check.
        errno = 0;
        // Signal 0 only probes for the process; an unreaped zombie still counts as there.
        EXPECT_EQ(kill(static_cast<pid_t>(id), 0), -1) << "reader " << id << " still there";
        EXPECT_EQ(errno, ESRCH) << "reader " << id;
    }
}

void ExpectReadersGoneWithin(const std::vector<long>& ids, std::chrono::milliseconds limit) {
    // One deadline covers all ids together; it is not renewed for each.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (const long id : ids) {
        while (kill(static_cast<pid_t>(id), 0) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ExpectNoReaderLeft(ids);
}

} // namespace nuvro::test
