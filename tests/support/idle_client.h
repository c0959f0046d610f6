#pragma once
// A database held open by another program, as the business application holds a company file:
// a real isql-fb attached to it and left idle until the object goes.

#include "file_descriptor_posix.h"

#include <map>
#include <string>
#include <sys/types.h>

namespace nuvro::test {

class TIdleClient {
public:
    // Starts isql-fb on database (a path, which the client's own provider order opens, or
    // "127.0.0.1:/path" through a server) as SYSDBA with password, with environment set on top
    // of the test's (FIREBIRD_LOCK, to be an engine of its own); returns once it has read from
    // the database. Throws with isql-fb's output when it fails.
    TIdleClient(const std::string& database, const std::string& password,
                const std::map<std::string, std::string>& environment = {});
    // Release().
    ~TIdleClient();
    TIdleClient(const TIdleClient&) = delete;
    TIdleClient& operator=(const TIdleClient&) = delete;

    // Ends the client (its input closed, as a user quits it) and waits for it; nothing happens
    // the second time.
    void Release();

private:
    pid_t pid_ = -1;
    TFileDescriptor input_;
    // Open while it runs: what it writes later (a blank line at its next statement) must not
    // end it with SIGPIPE and let go of the file.
    TFileDescriptor output_;
};

} // namespace nuvro::test
