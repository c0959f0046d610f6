// Preloaded into a reader (LD_PRELOAD), this library stands for code inside the reader that asks
// the program's dlopen for libraries, and for someone who changes a database file after the
// reader checked it. It sees the loads that the reader lets through to the loader, as its dlopen
// comes after the program's:
//  - at the first (the client library, after the reader has confined itself) it asks the
//    program's dlopen for each name of NUVRO_PROBE_LIBRARIES (separated by ":") and writes one
//    line each to the file NUVRO_PROBE_REPORT names: "NAME: loaded REAL PATH" or "NAME: " and
//    dlerror's text (which names it);
//  - at the load of the engine (after the reader checked the file, before the engine opens it)
//    it writes the bytes of the file NUVRO_PROBE_SWAP_FROM names over the file
//    NUVRO_PROBE_SWAP_TO names.
//  - at the first as well, where NUVRO_PROBE_PORT is set, it writes to the report whether the
//    reader shares this process's parent's network namespace ("network: shared" or "network: its
//    own") and what a TCP connection to that port on 127.0.0.1 gives ("connect: connected" or
//    the error's text).
// The files are opened at the start, before the reader confines itself.

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <netinet/in.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int Open(const char* variable, int flags) {
    const char* path = std::getenv(variable);
    return path != nullptr ? open(path, flags | O_CLOEXEC, 0600) : -1;
}

const int report = Open("NUVRO_PROBE_REPORT", O_WRONLY | O_CREAT | O_APPEND);
const int swapFrom = Open("NUVRO_PROBE_SWAP_FROM", O_RDONLY);
const int swapTo = Open("NUVRO_PROBE_SWAP_TO", O_WRONLY);

void Write(int file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(file, bytes.data(), bytes.size());
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void TryLibraries() {
    using TDlopen = void* (*)(const char*, int);
    const auto programDlopen = reinterpret_cast<TDlopen>(dlsym(RTLD_DEFAULT, "dlopen"));
    const std::string names = std::getenv("NUVRO_PROBE_LIBRARIES");
    for (std::size_t start = 0; start < names.size();) {
        std::size_t end = names.find(':', start);
        end = end == std::string::npos ? names.size() : end;
        const std::string name = names.substr(start, end - start);
        start = end + 1;
        std::string line;
        if (void* handle = programDlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            link_map* map = nullptr;
            dlinfo(handle, RTLD_DI_LINKMAP, &map);
            line = name + ": loaded " + (map != nullptr ? map->l_name : "?");
        } else {
            const char* error = dlerror();
            line = error != nullptr ? error : name + ": no dlerror";
        }
        Write(report, line + "\n");
    }
}

std::string NetworkNamespaceOf(const std::string& process) {
    char target[256];
    const ssize_t length =
        readlink(("/proc/" + process + "/ns/net").c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "?";
}

void TryNetwork(const char* port) {
    const bool shared = NetworkNamespaceOf("self") == NetworkNamespaceOf(std::to_string(getppid()));
    std::string line = std::string("network: ") + (shared ? "shared" : "its own") + "\n";
    const int connection = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(port)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int result =
        connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    line += std::string("connect: ") + (result == 0 ? "connected" : std::strerror(errno)) + "\n";
    close(connection);
    Write(report, line);
}

void Swap() {
    char buffer[65536];
    for (ssize_t got; (got = read(swapFrom, buffer, sizeof buffer)) > 0;) {
        Write(swapTo, std::string_view(buffer, static_cast<std::size_t>(got)));
    }
}

} // namespace

extern "C" void* dlopen(const char* file, int mode) {
    static bool tried = false;
    if (!tried && report >= 0 && std::getenv("NUVRO_PROBE_LIBRARIES") != nullptr) {
        tried = true;
        TryLibraries();
    }
    static bool connected = false;
    if (!connected && report >= 0 && std::getenv("NUVRO_PROBE_PORT") != nullptr) {
        connected = true;
        TryNetwork(std::getenv("NUVRO_PROBE_PORT"));
    }
    static bool swapped = false;
    if (!swapped && swapFrom >= 0 && swapTo >= 0 && file != nullptr &&
        std::string_view(file).ends_with("/libEngine12.so")) {
        swapped = true;
        Swap();
    }
    using TDlopen = void* (*)(const char*, int);
    static const auto next = reinterpret_cast<TDlopen>(dlsym(RTLD_NEXT, "dlopen"));
    return next(file, mode);
}
