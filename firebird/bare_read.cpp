/*
 * Reads one row through the client's C API in a straight run of calls that share one status
 * vector. Each call up to the fetch is checked before the next, so no step builds on a failed one.
 * The row lands in local buffers and is dropped on return.
 */
#include "bare_read.h"

#include "firebird_api.h"

namespace nuvro {

void BareReadFirstRow(TClientLibrary& client, const std::string& path, const std::string& userName,
                      const std::string& password, const char* statement,
                      std::string_view configuration) {
    const TFirebirdApi& api = client.Api();
    ISC_STATUS_ARRAY status{};
    // A version byte, then items of tag, one-byte length and value, so each value must stay within
    // 255 bytes. User "sysdba" with an empty password makes 1 + 8 + 2 = 11 bytes.
    std::string dpb{isc_dpb_version1};
    dpb += static_cast<char>(isc_dpb_user_name);
    dpb += static_cast<char>(userName.size());
    dpb += userName;
    dpb += static_cast<char>(isc_dpb_password);
    dpb += static_cast<char>(password.size());
    dpb += password;
    if (!configuration.empty()) {
        dpb += static_cast<char>(isc_dpb_config);
        dpb += static_cast<char>(configuration.size());
        dpb += configuration;
    }
    isc_db_handle database = 0;
    api.attach_database(status, static_cast<short>(path.size()), path.c_str(), &database,
                        static_cast<short>(dpb.size()), dpb.data());
    api.Check(status);
    const char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                        isc_tpb_nowait};
    isc_tr_handle transaction = 0;
    api.start_transaction(status, &transaction, 1, &database,
                          static_cast<unsigned short>(sizeof tpb), tpb);
    api.Check(status);
    isc_stmt_handle handle = 0;
    api.dsql_allocate_statement(status, &database, &handle);
    api.Check(status);
    // Raw storage, because XSQLDA itself declares a single sqlvar and the second lies past its
    // end; sqln must match this room.
    alignas(XSQLDA) char descriptorStorage[XSQLDA_LENGTH(2)] = {};
    auto* descriptor = reinterpret_cast<XSQLDA*>(descriptorStorage);
    descriptor->version = SQLDA_VERSION1;
    descriptor->sqln = 2;
    api.dsql_prepare(status, &transaction, &handle, 0, statement, SqlDialect, descriptor);
    api.Check(status);
    char data[2][512];
    short nulls[2];
    // Set after the prepare, which describes the columns in these same entries; the fetch writes
    // through the pointers.
    for (int i = 0; i < 2; ++i) {
        descriptor->sqlvar[i].sqldata = data[i];
        descriptor->sqlvar[i].sqlind = &nulls[i];
    }
    api.dsql_execute(status, &transaction, &handle, SQLDA_VERSION1, nullptr);
    api.Check(status);
    api.dsql_fetch(status, &handle, SQLDA_VERSION1, descriptor);
    api.Check(status);
    api.dsql_free_statement(status, &handle, DSQL_drop);
    api.commit_transaction(status, &transaction);
    api.detach_database(status, &database);
}

} // namespace nuvro
