#pragma once
// Opening one company database: the values a connection needs, and the fixed way a connection
// is made from them.

#include "client_library.h"
#include "sql_connection.h"

#include <memory>
#include <string>

namespace nuvro {

// What one connection needs, read through its interface only.
class IDatabaseConfig {
public:
    virtual ~IDatabaseConfig() = default;
    virtual std::string GetDatabase() const = 0;
    virtual std::string GetUserName() const = 0;
    virtual std::string GetPassword() const = 0;
};

// Never changes after construction. Shared ownership stands for its reference count: the
// only holder is the call of OpenConfiguredConnection it is given to.
class TDatabaseConfig final : public IDatabaseConfig {
public:
    TDatabaseConfig(std::string database, std::string userName, std::string password);
    std::string GetDatabase() const override { return database_; }
    std::string GetUserName() const override { return userName_; }
    std::string GetPassword() const override { return password_; }

private:
    std::string database_;
    std::string userName_;
    std::string password_;
};

inline constexpr const char* ConnectionName = "ConexaoNuvro";

// Makes a connection through client with config's database, user name and password (one read
// of each, in that order) and SqlDialect, and opens it when the database is not empty.
// The reference to config is dropped when the call ends, also by an error; errors of opening
// pass unchanged and no connection is returned.
std::unique_ptr<TSQLConnection>
OpenConfiguredConnection(std::shared_ptr<const IDatabaseConfig> config, TClientLibrary& client);

// OpenConfiguredConnection for a new TDatabaseConfig of its three values.
std::unique_ptr<TSQLConnection> CreateConnection(const std::string& database,
                                                 const std::string& userName,
                                                 const std::string& password,
                                                 TClientLibrary& client);

} // namespace nuvro
