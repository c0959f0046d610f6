// No server runs, and a program of any local account listens on 127.0.0.1:3050 in its place: it
// records what the reader's client sends for a company file the reader's account cannot open,
// and answers as a server would, asking for the weakest authentication it can. It must learn
// neither the password nor anything a dictionary attack could turn into it. (It does learn
// the file's path, the database user name, the account's and the machine's names, and the
// client's SRP public key, which the client sends before any answer.)

#include "account_process.h"
#include "client_library.h"
#include "company_database.h"
#include "company_reader.h"
#include "file_descriptor_posix.h"
#include "private_engine_locks.h"
#include "temporary_folder.h"
#include "test_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <crypt.h>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace nuvro::test {
namespace {

namespace fs = std::filesystem;

const std::string Password = "Impostor's target 42";

// The wire protocol's numbers (XDR, big-endian, 4 bytes each).
constexpr std::uint32_t OpAccept = 3;
constexpr std::uint32_t OpCondAccept = 98;
constexpr std::uint32_t ArchGeneric = 1;
constexpr std::uint32_t ProtocolVersion10 = 10;
constexpr std::uint32_t ProtocolVersion13 = 0x8000 | 13;
constexpr std::uint32_t PtypeBatchSend = 3;
constexpr std::uint32_t PtypeLazySend = 5;

class TXdr {
public:
    TXdr& Long(std::uint32_t value) {
        const std::uint32_t wire = htonl(value);
        bytes_.append(reinterpret_cast<const char*>(&wire), sizeof wire);
        return *this;
    }
    TXdr& Text(const std::string& text) {
        Long(static_cast<std::uint32_t>(text.size()));
        bytes_ += text;
        bytes_.append((4 - text.size() % 4) % 4, '\0');
        return *this;
    }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// What the impostor answers to the client's connect packet.
struct TImpostorAnswer {
    const char* name;
    std::string bytes; // empty: it closes the connection
};

std::vector<TImpostorAnswer> Answers() {
    // SRP's answer: the salt and the server's public key B, each after its length (two bytes,
    // little-endian), as hexadecimal text; made up, as an impostor has no verifier.
    const std::string salt(32, 'a');
    const std::string key = "1" + std::string(127, '7');
    std::string srpData;
    srpData += static_cast<char>(salt.size());
    srpData += '\0';
    srpData += salt;
    srpData += static_cast<char>(key.size());
    srpData += '\0';
    srpData += key;
    const auto condAccept = [](const std::string& plugin, const std::string& data) {
        return TXdr()
            .Long(OpCondAccept)
            .Long(ProtocolVersion13)
            .Long(ArchGeneric)
            .Long(PtypeLazySend)
            .Text(data)
            .Text(plugin)
            .Long(0)
            .Text("")
            .Bytes();
    };
    return {
        {"no answer, the connection closed", ""},
        // The oldest protocol the client offers, where the login travels in the attach's
        // parameters.
        {"the oldest protocol, no authentication plugins", TXdr()
                                                               .Long(OpAccept)
                                                               .Long(ProtocolVersion10)
                                                               .Long(ArchGeneric)
                                                               .Long(PtypeBatchSend)
                                                               .Bytes()},
        {"the legacy authentication asked for", condAccept("Legacy_Auth", "")},
        {"SRP with made-up numbers", condAccept("Srp", srpData)},
        {"SRP-256 with made-up numbers", condAccept("Srp256", srpData)},
    };
}

// What the client sends next on fd: waits up to limit for its first bytes (or the end of the
// connection), then takes everything until it has been quiet for quiet, or closed, or limit has
// passed. The client writes each message whole, so the quiet only ends a message, and a client
// slow to write its first one is waited for.
std::string Receive(int fd, std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (auto now = std::chrono::steady_clock::now(); now < deadline;
         now = std::chrono::steady_clock::now()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(received.empty() ? left.count() : quiet.count())) <=
            0) {
            break;
        }
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        received.append(buffer, static_cast<std::size_t>(got));
    }
    return received;
}

class TImpostorListener {
public:
    TImpostorListener() {
        const int yes = 1;
        setsockopt(listener_.Get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(ServerPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
                0 ||
            listen(listener_.Get(), 8) != 0) {
            throw std::runtime_error("127.0.0.1:3050 is taken: the impostor needs it (" +
                                     std::string(std::strerror(errno)) + ")");
        }
    }
    // Serves connections with answer until client has ended; returns what each one sent.
    std::vector<std::string> Serve(const std::string& answer, pid_t client) {
        std::vector<std::string> connections;
        for (;;) {
            pollfd wait{listener_.Get(), POLLIN, 0};
            if (poll(&wait, 1, 100) > 0) {
                const TFileDescriptor connection(
                    accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
                if (connection.Get() >= 0) {
                    using std::chrono::milliseconds;
                    std::string received =
                        Receive(connection.Get(), milliseconds(300), milliseconds(3000));
                    if (!answer.empty()) {
                        EXPECT_EQ(write(connection.Get(), answer.data(), answer.size()),
                                  static_cast<ssize_t>(answer.size()));
                        received +=
                            Receive(connection.Get(), milliseconds(1000), milliseconds(5000));
                    }
                    connections.push_back(std::move(received));
                }
                continue;
            }
            siginfo_t info{};
            if (waitid(P_PID, static_cast<id_t>(client), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == client) {
                return connections;
            }
        }
    }

private:
    TFileDescriptor listener_{socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
};

// What a dictionary attack would start from, were it sent: the legacy authentication's hash
// (DES crypt with Firebird's fixed salt "9z", sent without the salt).
std::string LegacyHash(const std::string& password) {
    crypt_data data{};
    const char* hash = crypt_r(password.c_str(), "9z", &data);
    return hash != nullptr ? std::string(hash).substr(2) : std::string();
}

TEST(ImpostorOnTheLoopbackPort, LearnsNeitherThePasswordNorAHashOfIt) {
    if (LoopbackPortAccepts(ServerPort)) {
        FAIL() << "127.0.0.1:3050 is taken: this test needs it free (a server running?)";
    }
    TPrivateEngineLocks locks;
    TTemporaryFolder folder;
    const fs::path file = folder.Path() / "Company.Nuvro";
    MakeCompanyDatabase(file, {"--name", "Padaria", "--id", "11.222.333/0001-81"});
    TTestServer::GiveToServer(file.string());
    const std::string legacyHash = LegacyHash(Password);
    ASSERT_EQ(legacyHash.size(), 11u);

    for (const TImpostorAnswer& answer : Answers()) {
        TImpostorListener impostor;
        TAccountProcess reader(OrdinaryTestAccount, [&](const TAccountProcess::TReport& report) {
            TCompanyReader companyReader(DefaultClientLibraryFileName,
                                         TCredentials{"SYSDBA", Password});
            try {
                const TEmpresa company = companyReader.ReadCompany(file.string());
                report("read " + company.Nome);
            } catch (const std::exception& error) {
                report(error.what());
            }
        });
        const std::vector<std::string> received = impostor.Serve(answer.bytes, reader.Id());
        const std::optional<std::string> outcome = reader.NextMessage();
        reader.Wait();

        ASSERT_FALSE(received.empty()) << answer.name << ": the client never connected";
        std::string all;
        for (const std::string& connection : received) {
            all += connection;
        }
        EXPECT_NE(all.find(file.string()), std::string::npos) << answer.name;
        EXPECT_EQ(all.find(Password), std::string::npos) << answer.name;
        EXPECT_EQ(all.find(legacyHash), std::string::npos) << answer.name;
        ASSERT_TRUE(outcome.has_value()) << answer.name;
        EXPECT_EQ(outcome->rfind("read ", 0), std::string::npos) << answer.name;
        std::printf("%s: %zu connection(s), %zu bytes received; the reader's message: %s\n",
                    answer.name, received.size(), all.size(), outcome->c_str());
    }
}

} // namespace
} // namespace nuvro::test
