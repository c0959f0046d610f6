#include "sql_connection.h"

#include "attach_refusal.h"
#include "attach_route.h"
#include "database_error.h"
#include "parameter_block.h"
#include "server_path.h"
#include "sql_link.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace nuvro {

namespace {

isc_db_handle Attach(const TFirebirdApi& api, const std::string& path, const std::string& userName,
                     const std::string& password, TAttachRoute route, ISC_STATUS* status) {
    const TParameterBlock parameters =
        AttachParameters(userName, password, AttachConfiguration(route));
    const std::string_view block = parameters.Bytes();
    isc_db_handle handle = 0;
    api.attach_database(status, static_cast<short>(path.size()), path.c_str(), &handle,
                        static_cast<short>(block.size()), block.data());
    return handle;
}

bool NoServerAnswered(const ISC_STATUS* status) {
    return status[0] == isc_arg_gds && status[1] == isc_network_error;
}

// The engine's answer when the account may not ask for an attach without the database's
// triggers: the embedded engine and a server alike give it to every account but SYSDBA, the
// database's owner and a holder of its RDB$ADMIN role who asks for that role. No other item
// of the block is an administrator's.
bool TriggersMayNotBeLeftOff(const ISC_STATUS* status) {
    return status[0] == isc_arg_gds && status[1] == isc_adm_task_denied;
}

} // namespace

std::string AttachPath(const std::string& database) {
    const auto keep = [](char c) { return static_cast<unsigned char>(c) > 32; };
    const auto first = std::find_if(database.begin(), database.end(), keep);
    const auto last = std::find_if(database.rbegin(), database.rend(), keep).base();
    return first < last ? std::string(first, last) : std::string();
}

TSQLConnection::TSQLConnection(TClientLibrary& client, const std::string& database,
                               const std::string& userName, const std::string& password,
                               TAttachRoute route) {
    if (database.empty()) {
        throw EDatabaseError("Missing Database property");
    }
    // UTF-8, as the parameter block tells the client.
    const std::string path = AttachPath(database);
    // Every database here is a local file. A name that the client would read as "server:path"
    // must not make it reach out over the network, and it cannot be made to read it as a
    // file, so such a file is refused before the client is even loaded.
    if (ClientTakesForServerPath(path)) {
        throw EDatabaseError("Cannot open the database file " + path +
                             " as a local file: the Firebird client takes the text before \":\" "
                             "for the name of a server");
    }
    const TFirebirdApi& api = client.Api();
    if (path.size() > SHRT_MAX) {
        throw EDatabaseError("The database path is too long");
    }
    ISC_STATUS_ARRAY status{};
    const isc_db_handle handle = Attach(api, path, userName, password, route, status);
    if (route == TAttachRoute::LocalServer && NoServerAnswered(status)) {
        throw ENoServerAnswered(api.StatusMessage(status));
    }
    if (TriggersMayNotBeLeftOff(status)) {
        // Attaching again with the triggers on would run them: the file fails, naming why.
        throw EDatabaseError("The database account " + userName + " may not open " + path +
                             " without running the database's triggers, and the list of "
                             "companies runs no trigger of a file: Firebird allows that only to "
                             "SYSDBA and to the database's owner");
    }
    if (const auto refusal = AttachRefusal(status)) {
        throw EAttachRefused(api.StatusMessage(status), *refusal);
    }
    api.Check(status);
    link_ = std::make_unique<TLink>(api, handle);
}

TSQLConnection::~TSQLConnection() = default;

} // namespace nuvro
