#include "sql_query.h"

#include "ascii_case.h"
#include "character_sets.h"
#include "column_text.h"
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

template <typename Value> Value Read(const XSQLVAR& column) {
    Value value;
    std::memcpy(&value, column.sqldata, sizeof value);
    return value;
}

std::size_t ColumnNameLength(const XSQLVAR& column) {
    return static_cast<std::size_t>(
        std::clamp<short>(column.aliasname_length, 0, sizeof column.aliasname));
}

std::string TypeName(const XSQLVAR& column) {
    switch (column.sqltype & ~1) {
    case SQL_BLOB:
        return "BLOB SUB_TYPE " + std::to_string(column.sqlsubtype);
    case SQL_ARRAY:
        return "ARRAY";
    case SQL_BOOLEAN:
        return "BOOLEAN";
    case SQL_NULL:
        return "NULL";
    default:
        return "of code " + std::to_string(column.sqltype & ~1);
    }
}

[[noreturn]] void ThrowUnreadable(const std::string& name, const std::string& what) {
    throw EDatabaseError("Field '" + name + "' has " + what + ", which cannot be read as text");
}

std::string Decode(std::string_view bytes, int characterSetId, const std::string& name) {
    const auto characterSet = CharacterSetById(characterSetId);
    if (!characterSet) {
        ThrowUnreadable(name, "character set " + std::to_string(characterSetId));
    }
    return DecodeToUtf8(bytes, *characterSet);
}

} // namespace

struct TSQLQuery::TState {
    TState(const TFirebirdApi& api, isc_db_handle& database)
        : Api(api), Database(database), Transaction(api, database), Statement(api, database) {}

    const TFirebirdApi& Api;
    isc_db_handle& Database;
    // Made in this order, so the statement goes before its transaction.
    TTransaction Transaction;
    TStatement Statement;
    TRowBuffer Row{8};
    bool HasRow = false;

    std::string BlobText(const XSQLVAR& column, const std::string& name) {
        ISC_QUAD id = Read<ISC_QUAD>(column);
        isc_blob_handle blob = 0;
        ISC_STATUS_ARRAY status{};
        Api.open_blob2(status, &Database, &Transaction.Handle(), &blob, &id, 0, nullptr);
        Api.Check(status);
        std::string bytes;
        char segment[8192];
        for (;;) {
            unsigned short length = 0;
            const ISC_STATUS result =
                Api.get_segment(status, &blob, &length, sizeof segment, segment);
            if (result != 0 && result != isc_segment) {
                break;
            }
            bytes.append(segment, length);
        }
        ISC_STATUS_ARRAY closeStatus{};
        Api.close_blob(closeStatus, &blob);
        if (status[1] != isc_segstr_eof) {
            Api.Check(status);
        }
        // A text blob declares its character set in the scale.
        return Decode(bytes, column.sqlscale, name);
    }
};

TSQLQuery::TSQLQuery(TSQLConnection& connection) : connection_(connection) {}

TSQLQuery::~TSQLQuery() = default;

void TSQLQuery::Open() {
    state_.reset();
    connection_.Open();
    TSQLConnection::TLink& link = connection_.OpenLink();
    auto state = std::make_unique<TState>(link.Api, link.Handle);
    const TFirebirdApi& api = link.Api;
    ISC_STATUS_ARRAY status{};

    api.dsql_prepare(status, &state->Transaction.Handle(), &state->Statement.Handle(), 0,
                     SQL.c_str(), SqlDialect, state->Row.Descriptor());
    api.Check(status);
    if (state->Row.Descriptor()->sqld > state->Row.Descriptor()->sqln) {
        state->Row.Resize(state->Row.Descriptor()->sqld);
        api.dsql_describe(status, &state->Statement.Handle(), SQLDA_VERSION1,
                          state->Row.Descriptor());
        api.Check(status);
    }
    state->Row.Bind();

    api.dsql_execute(status, &state->Transaction.Handle(), &state->Statement.Handle(),
                     SQLDA_VERSION1, nullptr);
    api.Check(status);
    const ISC_STATUS fetched =
        api.dsql_fetch(status, &state->Statement.Handle(), SQLDA_VERSION1, state->Row.Descriptor());
    if (fetched != 0 && fetched != EndOfCursor) {
        api.Check(status);
    }
    state->HasRow = fetched == 0;
    state_ = std::move(state);
}

bool TSQLQuery::IsEmpty() const {
    return !state_ || !state_->HasRow;
}

std::string TSQLQuery::FieldAsText(const std::string& name) const {
    if (!state_) {
        throw EDatabaseError("Field '" + name + "' not found");
    }
    const XSQLDA* descriptor = state_->Row.Descriptor();
    const XSQLVAR* found = nullptr;
    for (short i = 0; i < descriptor->sqld; ++i) {
        const XSQLVAR& column = descriptor->sqlvar[i];
        if (EqualIgnoringAsciiCase(std::string_view(column.aliasname, ColumnNameLength(column)),
                                   name)) {
            found = &column;
            break;
        }
    }
    if (found == nullptr) {
        throw EDatabaseError("Field '" + name + "' not found");
    }
    const XSQLVAR& column = *found;
    if (!state_->HasRow || ((column.sqltype & 1) != 0 && *column.sqlind < 0)) {
        return {};
    }
    switch (column.sqltype & ~1) {
    case SQL_TEXT:
        // The character set id is the low byte of the subtype; the high byte is the collation.
        return Decode(std::string_view(column.sqldata, static_cast<std::size_t>(column.sqllen)),
                      column.sqlsubtype & 0xFF, name);
    case SQL_VARYING: {
        const auto length = Read<unsigned short>(column);
        return Decode(std::string_view(column.sqldata + sizeof(short), length),
                      column.sqlsubtype & 0xFF, name);
    }
    case SQL_SHORT:
        return FormatScaledInteger(Read<short>(column), column.sqlscale);
    case SQL_LONG:
        return FormatScaledInteger(Read<ISC_LONG>(column), column.sqlscale);
    case SQL_INT64:
        return FormatScaledInteger(Read<ISC_INT64>(column), column.sqlscale);
    case SQL_FLOAT:
        return FormatFloat(Read<float>(column));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return FormatDouble(Read<double>(column));
    case SQL_TYPE_DATE:
        return FormatDate(Read<ISC_DATE>(column));
    case SQL_TYPE_TIME:
        return FormatTime(Read<ISC_TIME>(column));
    case SQL_TIMESTAMP: {
        const auto stamp = Read<ISC_TIMESTAMP>(column);
        return FormatTimestamp(stamp.timestamp_date, stamp.timestamp_time);
    }
    case SQL_BLOB:
        if (column.sqlsubtype == isc_blob_text) {
            return state_->BlobText(column, name);
        }
        break;
    default:
        break;
    }
    ThrowUnreadable(name, "type " + TypeName(column));
}

} // namespace nuvro
