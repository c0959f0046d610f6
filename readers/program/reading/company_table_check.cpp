#include "company_table_check.h"

#include "database_error.h"
#include "sql_query.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace nuvro {

namespace {

// The system tables' rows that may stand for TGerEmpresa or the two columns the company query
// reads, from the system tables alone (which run nothing): each procedure, relation and
// computed column whose stored name begins with the query's name (in the engine's upper case).
// Procedures and relations are read whole (a few dozen rows), not through an index that a
// crafted file could have made to hide one; a relation's columns through the index on their
// relation's name, as the engine itself finds them (`|| ''` keeps the optimiser from the
// others). Which of them the engine would take is decided on the name as the engine reads it
// (EngineName), here rather than in SQL: a comparison of that form on every row cost as much
// again as the whole check.
// "FROM TGerEmpresa" also reads a procedure of that name; a table and a procedure cannot share
// one. A view runs whatever it selects from (a procedure, a function); an external table reads
// or creates the file it names. A computed column is an expression evaluated at every read; a
// column that is not read is not evaluated. The engine joins a column to its domain by plain
// equality, as here. Nothing else of a table runs code on a plain read: its triggers fire on
// writes alone, a domain's check and default on writes alone, a collation only on comparing,
// and index expressions only when garbage is collected, which the attach leaves off
// (parameter_block.h).
constexpr const char* CompanyTableCandidates =
    "SELECT 'procedure' AS KIND, P.RDB$PROCEDURE_NAME AS OBJECT_NAME,"
    " P.RDB$PACKAGE_NAME AS INNER_NAME, 0 AS PLACE"
    " FROM RDB$PROCEDURES P WHERE P.RDB$PROCEDURE_NAME || '' STARTING WITH 'TGEREMPRESA'"
    " UNION ALL"
    " SELECT IIF(R.RDB$VIEW_BLR IS NOT NULL, 'view',"
    "  IIF(R.RDB$EXTERNAL_FILE IS NOT NULL, 'external', 'table')), R.RDB$RELATION_NAME, NULL, 0"
    " FROM RDB$RELATIONS R WHERE R.RDB$RELATION_NAME || '' STARTING WITH 'TGEREMPRESA'"
    " UNION ALL"
    " SELECT 'computed', C.RDB$RELATION_NAME, C.RDB$FIELD_NAME, C.RDB$FIELD_POSITION"
    " FROM RDB$RELATION_FIELDS C JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = C.RDB$FIELD_SOURCE"
    " WHERE C.RDB$RELATION_NAME STARTING WITH 'TGEREMPRESA'"
    "  AND (C.RDB$FIELD_NAME || '' STARTING WITH 'NOMEFANTASIA'"
    "   OR C.RDB$FIELD_NAME || '' STARTING WITH 'CPFCNPJ')"
    "  AND F.RDB$COMPUTED_BLR IS NOT NULL";

constexpr std::string_view CompanyTable = "TGEREMPRESA";

// A name stored in the system tables as the engine reads it into its metadata: up to its first
// NUL (it takes the stored CHAR as a C string), trailing blanks dropped, in the case stored. A
// file may store NOMEFANTASIA, a NUL and blanks: that CHAR equals no name the company query
// spells, yet the engine resolves NomeFantasia to the column.
std::string_view EngineName(std::string_view stored) {
    stored = stored.substr(0, stored.find('\0'));
    const std::size_t end = stored.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : stored.substr(0, end + 1);
}

// The column as the company query spells it.
std::string QueryColumnName(std::string_view upperCase) {
    return upperCase == "NOMEFANTASIA" ? "NomeFantasia" : std::string(upperCase);
}

} // namespace

void CheckCompanyTableRunsNoCode(TSQLConnection& connection, const std::string& path) {
    TSQLQuery query(connection);
    query.SQL = CompanyTableCandidates;
    query.Open();
    bool procedure = false;
    bool view = false;
    bool external = false;
    // The first of the columns read that is computed, by its place in the table.
    std::optional<std::pair<long, std::string>> computed;
    for (bool row = !query.IsEmpty(); row; row = query.Next()) {
        // The kinds' texts are padded to the longest.
        const std::string kind(EngineName(query.FieldAsText("KIND")));
        const std::string object = query.FieldAsText("OBJECT_NAME");
        const std::string inner = query.FieldAsText("INNER_NAME");
        if (EngineName(object) != CompanyTable) {
            continue;
        }
        if (kind == "procedure") {
            // A procedure of a package is called by the package's name alone.
            procedure = procedure || EngineName(inner).empty();
        } else if (kind == "view") {
            view = true;
        } else if (kind == "external") {
            external = true;
        } else if (kind == "computed") {
            const std::string_view column = EngineName(inner);
            const std::string place = query.FieldAsText("PLACE");
            long position = 0;
            std::from_chars(place.data(), place.data() + place.size(), position);
            if ((column == "NOMEFANTASIA" || column == "CPFCNPJ") &&
                (!computed || position < computed->first)) {
                computed.emplace(position, std::string(column));
            }
        }
    }
    const std::string runsCode = ": reading it would run the database's own code";
    if (procedure) {
        throw EDatabaseError("The company table of " + path + " is a stored procedure" + runsCode);
    }
    if (view) {
        throw EDatabaseError("The company table of " + path + " is a view" + runsCode);
    }
    if (external) {
        throw EDatabaseError("The company table of " + path +
                             " is an external table: reading it would open a file outside the "
                             "database");
    }
    if (computed) {
        throw EDatabaseError("The company table of " + path + " computes its column " +
                             QueryColumnName(computed->second) + runsCode);
    }
}

} // namespace nuvro
