#pragma once
// The read-only transaction a query runs in, committed (or else rolled back) when it goes.
// Internal to the database layer.

#include "firebird_api.h"

namespace nuvro {

class TTransaction {
public:
    // Throws EDatabaseError with the client's text when the transaction cannot start.
    TTransaction(const TFirebirdApi& api, isc_db_handle& database);
    ~TTransaction();
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;
    isc_tr_handle& Handle() { return handle_; }

private:
    const TFirebirdApi& api_;
    isc_tr_handle handle_ = 0;
};

} // namespace nuvro
