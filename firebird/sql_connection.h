#pragma once
// A connection to one Firebird database through the client library: attached when it is made,
// detached when it goes.

#include "attach_route.h"
#include "client_library.h"

#include <memory>
#include <string>

namespace nuvro {

// The SQL dialect of every attach and every statement.
inline constexpr unsigned short SqlDialect = 3;

// The path the client is given for database: blanks and control characters trimmed at both
// ends.
std::string AttachPath(const std::string& database);

class TSQLConnection {
public:
    // Attaches to database (blanks and control characters trimmed at both ends) through
    // client, which must outlive the connection, as userName with password, in SqlDialect.
    // Throws EDatabaseError: "Missing Database property" for an empty database (before the
    // client is loaded), a message naming the database when the client would take its path for
    // a server's, the client library's loading errors, a message naming the account and the
    // database when the engine lets the account open it only with its triggers (the attach
    // leaves them off, parameter_block.h), or the client's own text for a failed attach:
    // EAttachRefused when the engine refused the file for a reason that another way to it may not
    // meet; ENoServerAnswered when route is the local server's and no server answered.
    TSQLConnection(TClientLibrary& client, const std::string& database, const std::string& userName,
                   const std::string& password, TAttachRoute route);
    ~TSQLConnection();
    TSQLConnection(const TSQLConnection&) = delete;
    TSQLConnection& operator=(const TSQLConnection&) = delete;

private:
    friend class TSQLQuery;
    struct TLink;
    // The attachment, for the connection's queries.
    TLink& Link() const { return *link_; }

    std::unique_ptr<TLink> link_;
};

} // namespace nuvro
