// Stands between the launcher and a company reader in tests, as the reader program:
//   request_recorder LOG-FOLDER READER
// runs READER on a link of its own and passes the bytes both ways unchanged, appending what the
// launcher sends to LOG-FOLDER/<own process id>, so that a test can tell which files each reader
// process was asked for. It ends the way its reader ended, and hands the end request (SIGTERM)
// on to it.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t reader = 0;

void PassOnEndRequest(int) {
    if (reader > 0) {
        kill(reader, SIGTERM);
    }
}

bool WriteAll(int fd, const char* bytes, ssize_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, bytes, static_cast<std::size_t>(size));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

// Reads what from has and writes it to to (and to log, when there is one); false at the end of
// from's bytes.
bool Pass(int from, int to, int log) {
    char buffer[4096];
    ssize_t got;
    do {
        got = read(from, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        return false;
    }
    if (log >= 0) {
        WriteAll(log, buffer, got);
    }
    WriteAll(to, buffer, got);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: request_recorder LOG-FOLDER READER\n", stderr);
        return 127;
    }
    const std::string logPath = std::string(argv[1]) + "/" + std::to_string(getpid());
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    int link[2];
    if (log < 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0) {
        std::perror("request_recorder");
        return 127;
    }
    struct sigaction passOn {};
    passOn.sa_handler = PassOnEndRequest;
    sigaction(SIGTERM, &passOn, nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // Ends with the recorder, as the reader ends with the launcher.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        signal(SIGTERM, SIG_DFL);
        dup2(link[1], STDIN_FILENO);
        dup2(link[1], STDOUT_FILENO);
        char* const readerArguments[] = {argv[2], nullptr};
        execv(argv[2], readerArguments);
        _exit(127);
    }
    reader = child;
    close(link[1]);
    // The launcher's link is standard input and output at once.
    pollfd ends[2] = {{STDIN_FILENO, POLLIN, 0}, {link[0], POLLIN, 0}};
    while (ends[1].fd >= 0) {
        if (poll(ends, 2, -1) < 0) {
            continue;
        }
        if (ends[0].revents != 0 && !Pass(STDIN_FILENO, link[0], log)) {
            // The launcher's input has ended: so does the reader's.
            shutdown(link[0], SHUT_WR);
            ends[0].fd = -1;
        }
        if (ends[1].revents != 0 && !Pass(link[0], STDOUT_FILENO, -1)) {
            shutdown(STDOUT_FILENO, SHUT_WR);
            ends[1].fd = -1;
        }
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        kill(getpid(), WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
