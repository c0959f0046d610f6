// The reader's seccomp filter, loaded in a child process as it would be for a kernel with an
// older Landlock (the kernel here has a newer one, so the filter alone decides): what such a
// Landlock cannot refuse (truncating a file, signalling another process) the filter refuses,
// and what the engine needs stays (its own signals, sizing a file through its descriptor).

#include "file_descriptor_posix.h"
#include "files.h"
#include "reader_system_call_filter.h"
#include "temporary_folder.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace nuvro::test {
namespace {

// What each attempt got: "allowed" or the error's name.
std::string Outcome(bool allowed) {
    return allowed ? "allowed" : strerrorname_np(errno);
}

// In a child with the filter for landlockAbi, the attempts on file and on the parent's process
// (which ignores SIGUSR1 meanwhile), one line each.
std::string AttemptsUnderFilter(int landlockAbi, const std::string& file) {
    int pipeEnds[2];
    EXPECT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    const TFileDescriptor readEnd(pipeEnds[0]);
    TFileDescriptor writeEnd(pipeEnds[1]);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        std::string report;
        const auto note = [&](const char* what, bool allowed) {
            report += std::string(what) + ": " + Outcome(allowed) + "\n";
        };
        if (!LoadReaderSystemCallFilter(landlockAbi)) {
            _exit(2);
        }
        note("truncate", truncate(file.c_str(), 1) == 0);
        const int truncating = open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        note("open O_TRUNC", truncating >= 0);
        const int writing = open(file.c_str(), O_RDWR | O_CLOEXEC);
        note("open", writing >= 0);
        note("ftruncate", ftruncate(writing, 2) == 0);
        note("kill other", kill(parent, SIGUSR1) == 0);
        note("probe other", kill(parent, 0) == 0);
        signal(SIGUSR2, SIG_IGN);
        note("raise", raise(SIGUSR2) == 0);
        note("kill self", kill(getpid(), SIGUSR2) == 0);
        [[maybe_unused]] const ssize_t written =
            write(writeEnd.Get(), report.data(), report.size());
        _exit(0);
    }
    writeEnd = TFileDescriptor();
    std::string report;
    char buffer[512];
    for (ssize_t got; (got = read(readEnd.Get(), buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return report;
}

TEST(ReaderSystemCallFilter, RefusesWhatTheKernelsLandlockCannot) {
    const TTemporaryFolder folder;
    const std::string file = (folder.Path() / "neighbour.Nuvro").string();
    // The parent would die of a SIGUSR1 that got through.
    const auto previous = signal(SIGUSR1, SIG_IGN);
    struct TCase {
        int LandlockAbi;
        const char* Expected;
    };
    const TCase cases[] = {
        // Debian 12's kernel: neither truncation nor signals ruled.
        {2, "truncate: EPERM\nopen O_TRUNC: EPERM\nopen: allowed\nftruncate: allowed\n"
            "kill other: EPERM\nprobe other: allowed\nraise: allowed\nkill self: allowed\n"},
        // Truncation ruled by Landlock, signals not yet.
        {5, "truncate: allowed\nopen O_TRUNC: allowed\nopen: allowed\nftruncate: allowed\n"
            "kill other: EPERM\nprobe other: allowed\nraise: allowed\nkill self: allowed\n"},
        // Both ruled by Landlock: the filter leaves them alone.
        {6, "truncate: allowed\nopen O_TRUNC: allowed\nopen: allowed\nftruncate: allowed\n"
            "kill other: allowed\nprobe other: allowed\nraise: allowed\nkill self: allowed\n"},
    };
    for (const TCase& c : cases) {
        WriteFile(file, "a sound company");
        EXPECT_EQ(AttemptsUnderFilter(c.LandlockAbi, file), c.Expected) << c.LandlockAbi;
    }
    signal(SIGUSR1, previous);
}

} // namespace
} // namespace nuvro::test
