#include "file_descriptor_posix.h"
#include "reader_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace nuvro {

namespace {

std::string Describe(int status) {
    if (WIFSIGNALED(status)) {
        return "signal " + std::to_string(WTERMSIG(status));
    }
    return "exit code " + std::to_string(WEXITSTATUS(status));
}

[[noreturn]] void ThrowStartError(const std::string& program, int error) {
    throw std::runtime_error("Unable to start the company reader " + program + ": " +
                             std::strerror(error));
}

// In the child between fork and exec: only calls that are safe there.
[[noreturn]] void BecomeReader(const char* program, int link, int status, pid_t parent) {
    // A terminal's Ctrl+C reaches the launcher alone; the launcher ends its readers itself.
    setpgid(0, 0);
#ifdef __linux__
    // The reader ends with the launcher even when the launcher is killed outright; asked, not
    // killed, so that it never dies inside the engine (reader_end_request.h).
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    if (getppid() != parent) {
        _exit(127);
    }
    if (dup2(link, STDIN_FILENO) < 0 || dup2(link, STDOUT_FILENO) < 0) {
        const int error = errno;
        [[maybe_unused]] const auto written = write(status, &error, sizeof error);
        _exit(127);
    }
    char* const argv[] = {const_cast<char*>(program), nullptr};
    execv(program, argv);
    const int error = errno;
    [[maybe_unused]] const auto written = write(status, &error, sizeof error);
    _exit(127);
}

} // namespace

struct TReaderProcess::THandles {
    pid_t Pid = -1;
    bool Reaped = false;
    int Status = 0;
    // The launcher's end of a socket pair: one link both ways, so that writing to a reader
    // that has ended gives an error instead of SIGPIPE.
    TFileDescriptor Link;
};

TReaderProcess::TReaderProcess(const std::string& program)
    : handles_(std::make_unique<THandles>()) {
    int link[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0) {
        ThrowStartError(program, errno);
    }
    TFileDescriptor ours(link[0]);
    TFileDescriptor theirs(link[1]);
    // Closed on exec: the child writes its errno here only when exec fails.
    int status[2];
    if (pipe2(status, O_CLOEXEC) != 0) {
        ThrowStartError(program, errno);
    }
    TFileDescriptor statusRead(status[0]);
    TFileDescriptor statusWrite(status[1]);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        ThrowStartError(program, errno);
    }
    if (pid == 0) {
        BecomeReader(program.c_str(), theirs.Get(), statusWrite.Get(), parent);
    }
    handles_->Pid = pid;
    theirs.Close();
    statusWrite.Close();
    int error = 0;
    ssize_t got;
    do {
        got = read(statusRead.Get(), &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    if (got == sizeof error) {
        Kill();
        ThrowStartError(program, error);
    }
    fcntl(ours.Get(), F_SETFL, fcntl(ours.Get(), F_GETFL) | O_NONBLOCK);
    handles_->Link = std::move(ours);
}

TReaderProcess::~TReaderProcess() {
    Kill();
}

bool TReaderProcess::Send(std::string_view bytes, std::chrono::steady_clock::time_point deadline) {
    while (!bytes.empty()) {
        const ssize_t sent = send(handles_->Link.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (errno != EAGAIN || left.count() <= 0) {
            CloseInput();
            return false;
        }
        pollfd writable{handles_->Link.Get(), POLLOUT, 0};
        poll(&writable, 1, static_cast<int>(left.count()));
    }
    return true;
}

std::optional<std::string> TReaderProcess::ReadAvailable() {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(handles_->Link.Get(), buffer, sizeof buffer);
        if (got > 0) {
            bytes.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return bytes;
        }
        // The end of its output (or a broken link): what came before it still counts.
        if (!bytes.empty()) {
            return bytes;
        }
        return std::nullopt;
    }
}

TOutputWatch TReaderProcess::WatchOutput() {
    return TOutputWatch{handles_->Link.Get(), false};
}

void TReaderProcess::CloseInput() {
    if (handles_->Link.Get() >= 0) {
        // Only the launcher's sending half: the reader's last answers may still arrive.
        shutdown(handles_->Link.Get(), SHUT_WR);
    }
}

std::optional<std::string> TReaderProcess::EndStatus() {
    if (!handles_->Reaped && waitpid(handles_->Pid, &handles_->Status, WNOHANG) == handles_->Pid) {
        handles_->Reaped = true;
    }
    if (!handles_->Reaped) {
        return std::nullopt;
    }
    return Describe(handles_->Status);
}

std::string TReaderProcess::EndBy(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    while (!EndStatus() && steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(1));
    }
    Kill();
    return Describe(handles_->Status);
}

void TReaderProcess::Kill() {
    handles_->Link.Close();
    if (handles_->Pid <= 0 || handles_->Reaped) {
        return;
    }
    kill(handles_->Pid, SIGKILL);
    while (waitpid(handles_->Pid, &handles_->Status, 0) < 0 && errno == EINTR) {
    }
    handles_->Reaped = true;
}

bool TReaderProcess::EndInTheBackground(std::chrono::steady_clock::time_point deadline) {
    handles_->Link.Close();
    if (handles_->Pid <= 0 || handles_->Reaped) {
        return true;
    }
    const pid_t pid = std::exchange(handles_->Pid, -1);
    handles_->Reaped = true;
    kill(pid, SIGTERM);
    try {
        std::thread([pid, deadline] {
            using namespace std::chrono;
            while (waitpid(pid, nullptr, WNOHANG) == 0) {
                if (steady_clock::now() >= deadline) {
                    kill(pid, SIGKILL);
                    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
                    }
                    return;
                }
                std::this_thread::sleep_for(milliseconds(10));
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: it is waited for here; it ends after its read, or at the latest
        // at its own bound.
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    return true;
}

std::optional<std::size_t> WaitForOutput(const std::vector<TReaderProcess*>& readers,
                                         std::chrono::milliseconds timeout) {
    std::vector<pollfd> fds;
    for (TReaderProcess* reader : readers) {
        fds.push_back(pollfd{reader->handles_->Link.Get(), POLLIN, 0});
    }
    const int ready = poll(fds.data(), fds.size(), static_cast<int>(timeout.count()));
    if (ready <= 0) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents != 0) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace nuvro
