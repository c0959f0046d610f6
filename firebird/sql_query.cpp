/*
 * Runs a statement and reads its rows through one state object that owns the transaction, the
 * statement handle and the row buffer. Open builds that state, keeps it only once the statement
 * has executed, and fetches the first row. Next fetches into the same buffer, so a row's values
 * last only until the following fetch. FieldAsText finds a column in the row descriptor and
 * converts its buffer, going back to the database for a text blob.
 */
#include "sql_query.h"

#include "ascii_case.h"
#include "column_value.h"
#include "database_error.h"
#include "row_buffer.h"
#include "sql_link.h"
#include "statement.h"
#include "transaction.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace nuvro {

namespace {

// The name comes with a length, which is held between 0 and the array's size so that a view of it
// stays inside the array.
std::size_t ColumnNameLength(const XSQLVAR& column) {
    return static_cast<std::size_t>(
        std::clamp<short>(column.aliasname_length, 0, sizeof column.aliasname));
}

} // namespace

struct TSQLQuery::TState {
    TState(const TFirebirdApi& api, isc_db_handle& database)
        : Api(api), Database(database), Transaction(api, database), Statement(api, database) {}

    const TFirebirdApi& Api;
    // A reference to the link's own handle, because the client calls take the handle's address.
    isc_db_handle& Database;
    // Made in this order, so the statement goes before its transaction.
    TTransaction Transaction;
    TStatement Statement;
    TRowBuffer Row{8};
    bool HasRow = false;

    std::string BlobText(const XSQLVAR& column, const std::string& name,
                         std::size_t maxCharacters) {
        // The column holds the blob's id, not necessarily aligned for ISC_QUAD.
        ISC_QUAD id;
        std::memcpy(&id, column.sqldata, sizeof id);
        isc_blob_handle blob = 0;
        ISC_STATUS_ARRAY status{};
        Api.open_blob2(status, &Database, &Transaction.Handle(), &blob, &id, 0, nullptr);
        Api.Check(status);
        std::string bytes;
        char segment[8192];
        bool failed = false;
        // A long text is read only as far as it is kept.
        const std::size_t mostBytes = MostBytesFor(maxCharacters);
        while (bytes.size() < mostBytes) {
            unsigned short length = 0;
            // Never more than is still wanted: for 10000 bytes, a first call that fills the 8192
            // leaves room for 1808 in the second.
            const auto room =
                static_cast<unsigned short>(std::min(sizeof segment, mostBytes - bytes.size()));
            const ISC_STATUS result = Api.get_segment(status, &blob, &length, room, segment);
            // isc_segment only says that the segment is longer than the room given. The bytes read
            // are good, and the next call continues the same segment.
            if (result != 0 && result != isc_segment) {
                // The end of the blob arrives as an error code too, and is the one that is no
                // failure.
                failed = status[1] != isc_segstr_eof;
                break;
            }
            bytes.append(segment, length);
        }
        // A status of its own, so that closing does not overwrite the read's error, which is
        // thrown only after the blob is closed.
        ISC_STATUS_ARRAY closeStatus{};
        Api.close_blob(closeStatus, &blob);
        if (failed) {
            Api.Check(status);
        }
        // A text blob declares its character set in the scale.
        return ColumnBytesText(bytes, column.sqlscale, name, maxCharacters);
    }
};

TSQLQuery::TSQLQuery(TSQLConnection& connection) : connection_(connection) {}

TSQLQuery::~TSQLQuery() = default;

void TSQLQuery::Open() {
    // The former statement and transaction end before new ones begin, and if Open fails before the
    // new state is kept, the query is empty.
    state_.reset();
    TSQLConnection::TLink& link = connection_.Link();
    auto state = std::make_unique<TState>(link.Api, link.Handle);
    const TFirebirdApi& api = link.Api;
    ISC_STATUS_ARRAY status{};

    api.dsql_prepare(status, &state->Transaction.Handle(), &state->Statement.Handle(), 0,
                     SQL.c_str(), SqlDialect, state->Row.Descriptor());
    api.Check(status);
    // sqld counts the statement's columns, sqln those the descriptor has room for. With 12 columns
    // and room for 8, the descriptor grows to 12 and is described again.
    if (state->Row.Descriptor()->sqld > state->Row.Descriptor()->sqln) {
        state->Row.Resize(state->Row.Descriptor()->sqld);
        api.dsql_describe(status, &state->Statement.Handle(), SQLDA_VERSION1,
                          state->Row.Descriptor());
        api.Check(status);
    }
    // Binding waits for the final descriptor, since it goes by the described columns and a resize
    // would replace them.
    state->Row.Bind();

    api.dsql_execute(status, &state->Transaction.Handle(), &state->Statement.Handle(),
                     SQLDA_VERSION1, nullptr);
    api.Check(status);
    state_ = std::move(state);
    FetchRow();
}

bool TSQLQuery::IsEmpty() const {
    return !state_ || !state_->HasRow;
}

bool TSQLQuery::Next() {
    if (IsEmpty()) {
        return false;
    }
    FetchRow();
    return state_->HasRow;
}

void TSQLQuery::FetchRow() {
    const TFirebirdApi& api = connection_.Link().Api;
    ISC_STATUS_ARRAY status{};
    const ISC_STATUS fetched = api.dsql_fetch(status, &state_->Statement.Handle(), SQLDA_VERSION1,
                                              state_->Row.Descriptor());
    if (fetched != 0 && fetched != EndOfCursor) {
        // Cleared before Check throws, so a failed fetch leaves no current row.
        state_->HasRow = false;
        api.Check(status);
    }
    state_->HasRow = fetched == 0;
}

std::string TSQLQuery::FieldAsText(const std::string& name, std::size_t maxCharacters) const {
    if (!state_) {
        throw EDatabaseError("Field '" + name + "' not found");
    }
    const XSQLDA* descriptor = state_->Row.Descriptor();
    const XSQLVAR* found = nullptr;
    for (short i = 0; i < descriptor->sqld; ++i) {
        const XSQLVAR& column = descriptor->sqlvar[i];
        if (EqualIgnoringAsciiCase(std::string_view(column.aliasname, ColumnNameLength(column)),
                                   name)) {
            // Of several columns with the same name, the first wins.
            found = &column;
            break;
        }
    }
    if (found == nullptr) {
        throw EDatabaseError("Field '" + name + "' not found");
    }
    const XSQLVAR& column = *found;
    // The low bit of sqltype marks a column that may be null, and only then is its indicator read:
    // 448 is SQL_VARYING, 449 the same with nulls allowed.
    if (!state_->HasRow || ((column.sqltype & 1) != 0 && *column.sqlind < 0)) {
        return {};
    }
    if ((column.sqltype & ~1) == SQL_BLOB && column.sqlsubtype == isc_blob_text) {
        return state_->BlobText(column, name, maxCharacters);
    }
    return ColumnValueText(column, name, maxCharacters);
}

} // namespace nuvro
