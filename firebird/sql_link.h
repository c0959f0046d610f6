#pragma once
// The attachment behind an open TSQLConnection. Internal to the database layer.

#include "firebird_api.h"
#include "sql_connection.h"

namespace nuvro {

struct TSQLConnection::TLink {
    TLink(const TFirebirdApi& api, isc_db_handle handle) : Api(api), Handle(handle) {}
    ~TLink();
    TLink(const TLink&) = delete;
    TLink& operator=(const TLink&) = delete;

    const TFirebirdApi& Api;
    isc_db_handle Handle;
};

} // namespace nuvro
