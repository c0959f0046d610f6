#pragma once
// A connection to one Firebird database through the client library: it is made closed, opened
// once with its parameters, and closes its link when it goes.

#include "client_library.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nuvro {

// The SQL dialect of every attach and every statement.
inline constexpr unsigned short SqlDialect = 3;

// Connection parameters: lines of a name, "=" and a value, at most one line per name. Names
// are compared without regard to letter case.
class TConnectionParams {
public:
    // Replaces the line of name (spelled now as given) or adds one at the end; an empty value
    // removes the line.
    void SetValue(const std::string& name, const std::string& value);
    // The value of name, or the empty text when there is no such line.
    std::string Value(const std::string& name) const;
    // The lines in their order, each "name=value".
    std::vector<std::string> Lines() const;

private:
    std::vector<std::pair<std::string, std::string>> lines_;
};

class TSQLConnection {
public:
    // The connection reaches the database through client, which must outlive it.
    explicit TSQLConnection(TClientLibrary& client);
    ~TSQLConnection();
    TSQLConnection(const TSQLConnection&) = delete;
    TSQLConnection& operator=(const TSQLConnection&) = delete;

    std::string ConnectionName;
    bool LoginPrompt = true; // no dialog exists here; kept as the setting the caller makes
    TConnectionParams Params;

    // Attaches with the parameters "Database" (blanks and control characters trimmed at both
    // ends), "USER_NAME", "PASSWORD" (an empty text when there is no line) and "SQLDialect".
    // Throws
    // EDatabaseError: "Missing Database property" without a database, a message naming the
    // database when the client would take its path for a server's, the client library's
    // loading errors, or the client's own text for a failed attach. Does nothing when open.
    void Open();
    bool Connected() const { return link_ != nullptr; }

    TClientLibrary& Client() const { return client_; }

private:
    friend class TSQLQuery;
    struct TLink;
    // The open link; for the connection's queries, only while Connected().
    TLink& OpenLink() const { return *link_; }

    TClientLibrary& client_;
    std::unique_ptr<TLink> link_;
};

} // namespace nuvro
