/*
 * Carries the three values of a connection into a new TSQLConnection, which gets all its settings
 * before it may be opened. CreateConnection wraps its arguments in a TDatabaseConfig and passes it
 * on to OpenConfiguredConnection, where the work is done.
 */
#include "database_config.h"

namespace nuvro {

TDatabaseConfig::TDatabaseConfig(std::string database, std::string userName, std::string password)
    : database_(std::move(database)), userName_(std::move(userName)),
      password_(std::move(password)) {}

std::unique_ptr<TSQLConnection>
OpenConfiguredConnection(std::shared_ptr<const IDatabaseConfig> config, TClientLibrary& client) {
    // config is held by this parameter alone and goes when the call ends, however it ends.
    auto connection = std::make_unique<TSQLConnection>(client);
    connection->ConnectionName = ConnectionName;
    connection->LoginPrompt = false;
    connection->Params.SetValue("database", config->GetDatabase());
    connection->Params.SetValue("user_name", config->GetUserName());
    connection->Params.SetValue("password", config->GetPassword());
    connection->Params.SetValue("SQLDialect", std::to_string(SqlDialect));
    if (!config->GetDatabase().empty()) {
        // The unique_ptr still owns the connection here, so an error from Open destroys it on the
        // way out.
        connection->Open();
    }
    return connection;
}

std::unique_ptr<TSQLConnection> CreateConnection(const std::string& database,
                                                 const std::string& userName,
                                                 const std::string& password,
                                                 TClientLibrary& client) {
    // The new config moves straight into the parameter, so no other holder outlives the call.
    return OpenConfiguredConnection(std::make_shared<TDatabaseConfig>(database, userName, password),
                                    client);
}

} // namespace nuvro
