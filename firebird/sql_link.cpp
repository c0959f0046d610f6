/*
 * Detaches the database when the link goes, reporting no failure.
 */
#include "sql_link.h"

namespace nuvro {

TSQLConnection::TLink::~TLink() {
    ISC_STATUS_ARRAY status{};
    Api.detach_database(status, &Handle);
}

} // namespace nuvro
