/*
 * Forks a child that gives up root for another account and runs a test's work there, while the
 * parent keeps the reading end of a pipe. Each report crosses the pipe as text ended by a NUL,
 * gathers in pending_ and is cut out again one message at a time. The pipe's end of file tells the
 * parent that no more messages will come, so waiting reads up to that point before it collects the
 * exit status.
 */
#include "account_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace nuvro::test {

namespace {

// Messages end with a NUL: a client's message may span several lines.
constexpr char MessageEnd = '\0';

// A pipe may take only part of the text, so the loop goes on from the first unwritten byte. An
// interrupted write is tried again; any other failure drops the rest silently.
void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        done += static_cast<std::size_t>(written);
    }
}

struct TAccount {
    std::string Name;
    uid_t User;
    gid_t Group;
};

TAccount FindAccount(const std::string& name) {
    const passwd* entry = getpwnam(name.c_str());
    if (entry == nullptr) {
        throw std::runtime_error("no account " + name + " on this machine: run scripts/setup");
    }
    // The entry getpwnam returns lives in storage that a later lookup may overwrite, so the ids
    // are copied out at once.
    return {name, entry->pw_uid, entry->pw_gid};
}

[[noreturn]] void RunChild(const TAccount& account, const std::string& lockFolder, int reports,
                           const std::function<void(const TAccountProcess::TReport&)>& work) {
    const TAccountProcess::TReport report = [reports](const std::string& message) {
        WriteAll(reports, message + MessageEnd);
    };
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The groups must change before the user: after setuid the process is no longer root and may
    // not change them.
    if (initgroups(account.Name.c_str(), account.Group) != 0 || setgid(account.Group) != 0 ||
        setuid(account.User) != 0 || getuid() != account.User) {
        report("cannot become the account " + account.Name);
        _exit(1);
    }
    // Set after the fork, so the test's own environment keeps its value.
    setenv("FIREBIRD_LOCK", lockFolder.c_str(), 1);
    try {
        work(report);
    } catch (const std::exception& error) {
        report(error.what());
        // _exit rather than exit: the child holds a copy of the test program, whose exit handlers
        // and unflushed output belong to the parent.
        _exit(1);
    }
    _exit(0);
}

} // namespace

uid_t AccountUserId(const std::string& account) {
    return FindAccount(account).User;
}

TAccountProcess::TAccountProcess(const std::string& name,
                                 const std::function<void(const TReport&)>& work) {
    if (geteuid() != 0) {
        throw std::runtime_error("a test that runs a process as another account needs root");
    }
    const TAccount account = FindAccount(name);
    const std::string lockFolder = lockFolder_.Path().string();
    // The folder was made by root; the account must own it to create lock files inside.
    if (chown(lockFolder.c_str(), account.User, account.Group) != 0) {
        throw std::runtime_error("cannot give " + lockFolder + " to " + name);
    }
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    // Owned from here on, so both ends close if the fork fails. In the parent the writing end
    // closes when the constructor returns; left open, it would keep NextMessage from ever seeing
    // the end of file.
    TFileDescriptor reportsRead(pipeEnds[0]);
    TFileDescriptor reportsWrite(pipeEnds[1]);
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("cannot fork");
    }
    if (pid_ == 0) {
        reportsRead.Close();
        RunChild(account, lockFolder, reportsWrite.Get(), work);
    }
    reports_ = std::move(reportsRead);
}

TAccountProcess::~TAccountProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        Wait();
    }
}

// Serves complete messages from pending_ before reading more. If one read brings "a", NUL, "b",
// this call returns "a" and "b" stays until its own NUL arrives; text still without one at the end
// of file is dropped.
std::optional<std::string> TAccountProcess::NextMessage() {
    for (;;) {
        const std::size_t end = pending_.find(MessageEnd);
        if (end != std::string::npos) {
            std::string message = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return message;
        }
        if (reports_.Get() < 0) {
            return std::nullopt;
        }
        char buffer[4096];
        const ssize_t got = read(reports_.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            reports_.Close();
            return std::nullopt;
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

// Reading to the end comes first, because a child blocked on a full pipe would never exit. A
// second call finds pid_ at -1 and returns 0.
int TAccountProcess::Wait() {
    while (NextMessage()) {
    }
    int status = 0;
    if (pid_ > 0) {
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    return status;
}

} // namespace nuvro::test
