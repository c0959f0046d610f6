#pragma once
// Opens, for the confined reader, the two things outside its confinement that it may use: a
// database's own files where the reader may not open them itself (a secondary file, a shadow or
// a difference file that an administrator keeps in another folder or on another disk), and the
// connection to the site's server, once the reader has left the network.
//
// The confinement cannot name the own files in advance (a shadow is known only from the
// database's own tables, once the engine has it open), so a small process forked before the
// reader is confined opens them on request. It judges the file it opened (the same open file it
// hands back, so no rename in between changes what was judged) and opens nothing else: only
// existing regular files that are one of the own files of a database in the data folder, and
// only TCP connections to the loopback on the server's port. Linux, beside the write guard.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace nuvro {

// What the opener answers: an open file or connected socket, or the error and, for a file, why
// it opened none (the end of the file's message, as the write guard gives it).
struct TOutsideOpen {
    int Fd = -1;
    int Error = 0;
    std::string Refusal;
};

class TOutsideOpener {
public:
    // Forks the opener for the databases directly in dataFolder and the server on the loopback
    // at serverPort (none: no connection at all). To be called while the reader has one thread
    // and is not confined yet; the opener ends with the reader.
    TOutsideOpener(const std::filesystem::path& dataFolder,
                   std::optional<std::uint16_t> serverPort);
    ~TOutsideOpener();
    TOutsideOpener(const TOutsideOpener&) = delete;
    TOutsideOpener& operator=(const TOutsideOpener&) = delete;

    // Opens name, as the engine's open with flags would (without making or truncating it), when
    // it is one of the own files of the database at path database.
    TOutsideOpen OpenOwnFile(const std::string& database, const std::string& name, int flags) const;

    // A TCP socket connected to address (a sockaddr's bytes), when that is the server's port on
    // the loopback; else the error a connect gives where there is no network (ENETUNREACH).
    TOutsideOpen ConnectToServer(std::string_view address) const;

    // Neither is to be called from two threads at once.

    // False when the opener could not be started: nothing outside is then opened.
    bool Running() const { return socket_ >= 0; }

private:
    TOutsideOpen Ask(std::string request, int flags) const;

    int socket_ = -1;
    pid_t process_ = -1;
};

} // namespace nuvro
