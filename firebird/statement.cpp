/*
 * Allocates a statement handle on construction and frees it on destruction.
 */
#include "statement.h"

namespace nuvro {

TStatement::TStatement(const TFirebirdApi& api, isc_db_handle& database) : api_(api) {
    ISC_STATUS_ARRAY status{};
    api_.dsql_allocate_statement(status, &database, &handle_);
    api_.Check(status);
}

TStatement::~TStatement() {
    ISC_STATUS_ARRAY status{};
    // DSQL_drop releases the handle itself, where DSQL_close would only close its cursor.
    api_.dsql_free_statement(status, &handle_, DSQL_drop);
}

} // namespace nuvro
