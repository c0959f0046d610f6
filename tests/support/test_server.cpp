/*
 * Runs a database server as a child process for tests and controls it by signals. The constructor
 * has the helper script check the port and prepare the folder, then forks, execs the script's run
 * command and polls the port until it accepts. From then on pid_ holds the state: positive while
 * there is a child to signal, -1 once it has been waited for. Stop and Kill both end in that
 * state, so either may follow the other. The free functions probe the loopback port and count
 * clients' connections through /proc.
 */
#include "test_server.h"

#include "shell_quoted.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace nuvro::test {

namespace {

constexpr const char* ServerAccount = "firebird";

// Polls with WNOHANG because waitpid has no time limit of its own. True also covers a wait that
// fails for a reason other than EINTR, such as a child that was already reaped; false means the
// limit passed first.
bool WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR)) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The established TCP connections (IPv4) whose far end is 127.0.0.1:port: clients' ends of
// their connections to a server there. /proc/net/tcp prints an address as the hex of its four
// bytes in network order read as one host integer ("0100007F" on a little-endian machine), and
// the port as a number.
std::size_t LoopbackClientsOf(int port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the column heads
    char remote[32];
    // Port 3050 is 0BEA in hex, so on a little-endian machine the text sought is "0100007F:0BEA".
    std::snprintf(remote, sizeof remote, "%08X:%04X", htonl(INADDR_LOOPBACK),
                  static_cast<unsigned>(port));
    std::size_t found = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, farEnd, state;
        fields >> slot >> local >> farEnd >> state;
        constexpr const char* Established = "01";
        // A loopback connection has a row for each of its ends; comparing only the far end counts
        // the client's row and not the server's.
        if (farEnd == remote && state == Established) {
            ++found;
        }
    }
    return found;
}

} // namespace

bool WaitForLoopbackClients(int port, std::size_t count, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The count is taken before the clock is looked at, so connections already there succeed even
    // with a zero limit.
    while (LoopbackClientsOf(port) < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string TestServerScript() {
    return std::string(NUVRO_SOURCE_DIR) + "/tests/support/firebird-test-server";
}

bool LoopbackPortAccepts(int port) {
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes the connection for a listening socket, so success shows that something
    // listens, not that it answers.
    const bool accepted =
        connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return accepted;
}

TTestServer::TTestServer(const std::string& sysdbaPassword) {
    const std::string script = ShellQuoted(TestServerScript());
    // Quoted because system and popen hand the line to a shell.
    const std::string folder = ShellQuoted(folder_.Path().string() + "/server");
    // The helper's own message says what is missing (root, the package, the port).
    if (std::system((script + " port-free").c_str()) != 0) {
        throw std::runtime_error("the test server cannot start: 127.0.0.1:3050 is taken");
    }
    // The password goes through standard input, never on a command line.
    FILE* prepare = popen((script + " prepare " + folder).c_str(), "w");
    if (prepare == nullptr) {
        throw std::runtime_error("cannot run " + TestServerScript());
    }
    std::fprintf(prepare, "%s\n", sysdbaPassword.c_str());
    // pclose flushes the password line, closes the script's input and waits for its end, so the
    // folder is ready before the server is started from it.
    if (pclose(prepare) != 0) {
        throw std::runtime_error("the test server's folder could not be prepared (see above)");
    }
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("cannot fork");
    }
    if (pid_ == 0) {
        // execl passes its arguments without a shell, so these paths must stay unquoted, unlike
        // those above.
        const std::string path = TestServerScript();
        const std::string serverFolder = folder_.Path().string() + "/server";
        execl("/bin/bash", "bash", path.c_str(), "run", serverFolder.c_str(),
              static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and stdio buffers copied
        // from the test process.
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!LoopbackPortAccepts(ServerPort)) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child has just been reaped and its id may be reused, so it must not be signalled
            // again.
            pid_ = -1;
            throw std::runtime_error("the test server ended at its start (see above and "
                                     "/var/log/firebird/firebird3.0.log)");
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // No destructor runs for an object whose constructor throws, so the server has to be
            // ended here; folder_ is still removed as a finished member.
            Stop();
            throw std::runtime_error("the test server does not accept on 127.0.0.1:3050 "
                                     "after 20 s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TTestServer::~TTestServer() {
    Stop();
}

void TTestServer::Stop() {
    if (pid_ <= 0) {
        return;
    }
    // A process held by SIGSTOP does not act on SIGTERM until it is continued.
    kill(pid_, SIGCONT);
    kill(pid_, SIGTERM);
    if (!WaitForExit(pid_, std::chrono::seconds(10))) {
        kill(pid_, SIGKILL);
        WaitForExit(pid_, std::chrono::seconds(10));
    }
    // Makes later calls do nothing.
    pid_ = -1;
}

void TTestServer::Hold() {
    // The guard matters: kill with -1 would signal every process the caller is permitted to
    // signal.
    if (pid_ > 0) {
        kill(pid_, SIGSTOP);
    }
}

void TTestServer::Release() {
    if (pid_ > 0) {
        kill(pid_, SIGCONT);
    }
}

void TTestServer::Kill() {
    if (pid_ <= 0) {
        return;
    }
    // SIGKILL also ends a stopped process, so no SIGCONT is needed first.
    kill(pid_, SIGKILL);
    WaitForExit(pid_, std::chrono::seconds(10));
    pid_ = -1;
}

void TTestServer::GiveToServer(const std::string& path) {
    const passwd* account = getpwnam(ServerAccount);
    if (account == nullptr) {
        throw std::runtime_error("no account firebird: run scripts/setup");
    }
    // Changing the owner to another account needs privilege, so this throws in an ordinary user's
    // process.
    if (chown(path.c_str(), account->pw_uid, account->pw_gid) != 0 ||
        chmod(path.c_str(), 0660) != 0) {
        throw std::runtime_error("cannot give " + path + " to the server's account");
    }
}

} // namespace nuvro::test
