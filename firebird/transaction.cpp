#include "transaction.h"

namespace nuvro {

namespace {

// Read-only and read-committed: the query never writes and never waits for a writer.
const char ReadOnlyTransaction[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                    isc_tpb_rec_version, isc_tpb_nowait};

} // namespace

TTransaction::TTransaction(const TFirebirdApi& api, isc_db_handle& database) : api_(api) {
    ISC_STATUS_ARRAY status{};
    api_.start_transaction(status, &handle_, 1, &database,
                           static_cast<unsigned short>(sizeof ReadOnlyTransaction),
                           ReadOnlyTransaction);
    api_.Check(status);
}

TTransaction::~TTransaction() {
    ISC_STATUS_ARRAY status{};
    if (api_.commit_transaction(status, &handle_) != 0) {
        api_.rollback_transaction(status, &handle_);
    }
}

} // namespace nuvro
