#pragma once
// The attachment behind an open TSQLConnection. Internal to the database layer.

#include "firebird_api.h"
#include "sql_connection.h"

namespace nuvro {

struct TSQLConnection::Link {
    Link(const TFirebirdApi& api, isc_db_handle handle) : Api(api), Handle(handle) {}
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    const TFirebirdApi& Api;
    isc_db_handle Handle;
};

} // namespace nuvro
