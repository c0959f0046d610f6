#pragma once
// Opens, for the confined reader, the two things outside its confinement that it may use: a
// database's own files where the reader may not open them itself (a secondary file, a shadow or
// a difference file that an administrator keeps in another folder or on another disk), and the
// connection to the site's server, once the reader has left the network.
//
// The confinement cannot name the own files in advance (a shadow is known only from the
// database's own tables, once the engine has it open), so a small process forked at the reader's
// start opens them on request. The reader is not trusted with what it asks: code running in it
// (a fault of the engine on a crafted file) could ask for anything. So the opener stands in front
// of the reader's input: it takes the launcher's requests itself and passes them on unchanged,
// and knows each database the launcher asked for. It opens only existing regular files, never
// through a link, that are one of the own files of one of those databases (the same open file it
// judged is the one it hands back, so no rename in between changes what was judged), and only
// TCP connections to the loopback on the server's port. Linux, beside the write guard.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace nuvro {

// What the opener answers: an open file or connected socket, or the error and, for a file, why
// it opened none (the end of the file's message, as the write guard gives it). A file it judged
// and refused gives EPERM; one the system would not open, the system's error.
struct TOutsideOpen {
    int Fd = -1;
    int Error = 0;
    std::string Refusal;
};

class TOutsideOpener {
public:
    // Forks the opener, which takes the launcher's requests from launcherInput (the reader keeps
    // no read of it) and passes them on through ReaderInput(). To be called at the reader's
    // start, while it has one thread and has read nothing; the opener ends with the reader.
    explicit TOutsideOpener(int launcherInput);
    ~TOutsideOpener();
    TOutsideOpener(const TOutsideOpener&) = delete;
    TOutsideOpener& operator=(const TOutsideOpener&) = delete;

    // The reader's end of its input from now on (a socket, as the launcher's link is), owned by
    // the caller; -1 when the opener could not be started.
    int TakeReaderInput();

    // The site's server port on the loopback (none: no connection at all), taken once, before
    // the reader is confined: a later one, as code in the reader could send, is refused.
    bool AllowServerPort(std::optional<std::uint16_t> serverPort) const;

    // Opens name, as the engine's open with flags would (without making or truncating it), when
    // it is one of the own files of the database at path database, which must be a path the
    // launcher asked this reader to read, byte for byte.
    TOutsideOpen OpenOwnFile(const std::string& database, const std::string& name, int flags) const;

    // The database at path database, which must be a path the launcher asked this reader to
    // read, opened anew as the engine's open with flags would (without making or truncating it)
    // from judged, the reader's own open file of it: when that is the file the path led to as
    // the launcher's request passed.
    TOutsideOpen OpenJudgedDatabase(const std::string& database, int judged, int flags) const;

    // A TCP socket connected to address (a sockaddr's bytes), when that is the server's port on
    // the loopback; else the error a connect gives where there is no network (ENETUNREACH).
    TOutsideOpen ConnectToServer(std::string_view address) const;

    // None of these is to be called from two threads at once.

    // False when the opener could not be started: nothing outside is then opened.
    bool Running() const { return socket_ >= 0; }

private:
    // Sends request, with the descriptor attached when there is one, and takes the answer.
    TOutsideOpen Ask(std::string request, int flags, int attached = -1) const;

    int socket_ = -1;
    int readerInput_ = -1;
    pid_t process_ = -1;
};

} // namespace nuvro
