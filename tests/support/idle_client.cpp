/*
 * Keeps a database attached by running isql-fb as a child with its input and output on pipes. The
 * constructor sends one SELECT of a known mark and returns only when the mark comes back, which
 * proves the attach worked. After that isql-fb waits for input that never comes, until Release
 * closes the pipe and collects the child.
 */
#include "idle_client.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nuvro::test {

namespace {

// What isql-fb prints once the attach has worked and a statement has read from the database.
constexpr const char* AttachedMark = "nuvro-idle-client-attached";

} // namespace

TIdleClient::TIdleClient(const std::string& database, const std::string& password,
                         const std::map<std::string, std::string>& environment) {
    int input[2];
    int output[2];
    // Close-on-exec keeps these ends out of other programs the test starts; a stray copy of the
    // input's writing end would stop isql-fb from seeing its end of file.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make the idle client's pipes");
    }
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("cannot start isql-fb");
    }
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The copies dup2 makes do not inherit close-on-exec, so the three standard streams
        // survive the exec.
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
        close(input[0]);
        close(input[1]);
        close(output[0]);
        close(output[1]);
        for (const auto& [name, value] : environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        // The password in the environment, not on a command line that /proc shows.
        setenv("ISC_USER", "SYSDBA", 1);
        setenv("ISC_PASSWORD", password.c_str(), 1);
        execlp("isql-fb", "isql-fb", "-q", database.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy of the output's writing end closed, the read below gets an end of
    // file if isql-fb dies, instead of waiting forever.
    close(input[0]);
    close(output[1]);
    input_ = TFileDescriptor(input[1]);
    output_ = TFileDescriptor(output[0]);
    const std::string statement = std::string("SELECT '") + AttachedMark + "' FROM RDB$DATABASE;\n";
    if (write(input_.Get(), statement.data(), statement.size()) !=
        static_cast<ssize_t>(statement.size())) {
        // A constructor that throws gets no destructor call, so the child has to be ended and
        // collected here.
        Release();
        throw std::runtime_error("cannot write to isql-fb");
    }
    std::string said;
    char buffer[512];
    // isql-fb echoes nothing it reads from a pipe: the mark comes back as the column's value.
    while (said.find(AttachedMark) == std::string::npos) {
        const ssize_t got = read(output_.Get(), buffer, sizeof buffer);
        if (got <= 0) {
            Release();
            throw std::runtime_error("isql-fb could not hold " + database + ": " + said);
        }
        // Output gathers in one string because a read may end in the middle of the mark; it also
        // supplies the error text above.
        said.append(buffer, static_cast<std::size_t>(got));
    }
}

TIdleClient::~TIdleClient() {
    Release();
}

void TIdleClient::Release() {
    if (pid_ <= 0) {
        return;
    }
    // End of file on its input makes isql-fb quit by itself, so the wait below needs no signal.
    input_.Close();
    output_.Close();
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

} // namespace nuvro::test
