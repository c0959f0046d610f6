#pragma once
// A Firebird server of the test's own (tests/support/firebird-test-server): Debian's server
// binaries with a configuration, a security database and a lock folder in a temporary folder,
// run as the server's account, listening on 127.0.0.1:3050 while the object lives. Needs root
// and the package firebird3.0-server (scripts/setup).

#include "temporary_folder.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <sys/types.h>

namespace nuvro::test {

// The port the client's loopback provider connects to.
inline constexpr int ServerPort = 3050;

class TTestServer {
public:
    // Makes the security database with sysdbaPassword as SYSDBA's password and starts the
    // server; returns once it accepts connections. Throws with a message saying what is
    // missing: root, the package, or the port (taken by another program).
    explicit TTestServer(const std::string& sysdbaPassword);
    // Stop().
    ~TTestServer();
    TTestServer(const TTestServer&) = delete;
    TTestServer& operator=(const TTestServer&) = delete;

    // Ends the server (SIGTERM, SIGKILL after 10 s) and waits for it; nothing happens the
    // second time. (A test process that dies takes the server with it: it is the server's
    // parent, and the server has its parent-death signal set.)
    void Stop();
    // Holds the server still (SIGSTOP) until Release, Stop or Kill: clients still connect (the
    // kernel completes their connections on its listening socket), but nothing they send is
    // answered. A test holds it before the clients start, so that what they wait on is decided
    // by the test and not by how fast the machine is.
    void Hold();
    void Release();
    // Ends the server at once (SIGKILL), as a crash or a service manager's last resort ends
    // it: a held server answers nothing more. (SIGTERM lets a server answer what waits before
    // it ends, and it keeps serving its attachments for a while.)
    void Kill();
    pid_t Id() const { return pid_; }

    // Makes the file at path the server's, as company files are in the field: owned by its
    // account and group, mode 0660.
    static void GiveToServer(const std::string& path);

private:
    TTemporaryFolder folder_;
    pid_t pid_ = -1;
};

// True when something accepts connections on 127.0.0.1:port.
bool LoopbackPortAccepts(int port);

// Waits until at least count connections from clients to 127.0.0.1:port are established (the
// server need not have accepted them); false when limit passes first.
bool WaitForLoopbackClients(int port, std::size_t count, std::chrono::milliseconds limit);

// The helper script tests/support/firebird-test-server.
std::string TestServerScript();

} // namespace nuvro::test
