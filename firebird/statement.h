#pragma once
// One statement handle of an attachment, dropped when it goes. Internal to the database layer.

#include "firebird_api.h"

namespace nuvro {

class TStatement {
public:
    // Throws EDatabaseError with the client's text when no handle can be had.
    TStatement(const TFirebirdApi& api, isc_db_handle& database);
    ~TStatement();
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    isc_stmt_handle& Handle() { return handle_; }

private:
    const TFirebirdApi& api_;
    isc_stmt_handle handle_ = 0;
};

} // namespace nuvro
