/*
 * Loads the client library at the first call of Api and answers later calls from the table of
 * entry points built then. Load opens the library, fills the table by name and stores both only at
 * the end, so a set api_ means that every entry was looked up. A loader error leaves here as
 * EDatabaseError.
 */
#include "client_library.h"

#include "database_error.h"
#include "firebird_api.h"
#include "shared_library.h"

namespace nuvro {

namespace {

template <typename Function>
void Resolve(const TSharedLibrary& library, Function& entry, const char* name) {
    entry = reinterpret_cast<Function>(library.FindProcedure(name));
}

} // namespace

TClientLibrary::TClientLibrary(std::string fileName) : fileName_(std::move(fileName)) {}

// Defined here because the header only declares the two types the members own, and deleting them
// needs the full types.
TClientLibrary::~TClientLibrary() = default;

const TFirebirdApi& TClientLibrary::Api() {
    if (api_) {
        return *api_;
    }
    // The loader's errors are the database layer's here: the text is what the user is shown.
    try {
        Load();
    } catch (const ELibraryError& error) {
        throw EDatabaseError(error.what());
    }
    return *api_;
}

void TClientLibrary::Load() {
    auto library = std::make_unique<TSharedLibrary>(fileName_);
    auto api = std::make_unique<TFirebirdApi>();
    Resolve(*library, api->attach_database, "isc_attach_database");
    Resolve(*library, api->detach_database, "isc_detach_database");
    Resolve(*library, api->start_transaction, "isc_start_transaction");
    Resolve(*library, api->commit_transaction, "isc_commit_transaction");
    Resolve(*library, api->rollback_transaction, "isc_rollback_transaction");
    Resolve(*library, api->dsql_allocate_statement, "isc_dsql_allocate_statement");
    Resolve(*library, api->dsql_prepare, "isc_dsql_prepare");
    Resolve(*library, api->dsql_describe, "isc_dsql_describe");
    Resolve(*library, api->dsql_execute, "isc_dsql_execute");
    Resolve(*library, api->dsql_fetch, "isc_dsql_fetch");
    Resolve(*library, api->dsql_free_statement, "isc_dsql_free_statement");
    Resolve(*library, api->open_blob2, "isc_open_blob2");
    Resolve(*library, api->get_segment, "isc_get_segment");
    Resolve(*library, api->close_blob, "isc_close_blob");
    Resolve(*library, api->interpret, "fb_interpret");
    // Nothing is stored before this point, so an exception above destroys the local library object
    // and leaves api_ null for the next call to retry.
    library_ = std::move(library);
    api_ = std::move(api);
}

} // namespace nuvro
