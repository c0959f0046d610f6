#include "company_table_check.h"

#include "database_error.h"
#include "sql_query.h"

#include <cstddef>
#include <string>

namespace nuvro {

namespace {

// One row, from the system tables alone (which run nothing): what TGerEmpresa is when it is
// anything but a table of stored rows, and the first of the two columns that the company query
// reads which is computed. The names are the query's, in the engine's upper case; a stored name
// in braces is compared as the engine reads it (WithEngineNames). The engine finds a relation, a
// procedure and a column's domain by plain equality, which the names so read match as well,
// with some crafted names besides: those are refused too, as is a package name read as nothing.
// "FROM TGerEmpresa" also reads a procedure of that name; a table and a procedure cannot share
// one. A view runs whatever it selects from (a procedure, a function); an external table reads
// or creates the file it names. A computed column is an expression evaluated at every read; a
// column that is not read is not evaluated. Nothing else of a table runs code on a plain read:
// its triggers fire on writes alone, a domain's check and default on writes alone, a collation
// only on comparing, and index expressions only when garbage is collected, which the attach
// leaves off (parameter_block.h).
constexpr const char* CompanyTableQuery =
    "SELECT"
    " TRIM(CASE"
    "  WHEN EXISTS (SELECT 1 FROM RDB$PROCEDURES P"
    "   WHERE {P.RDB$PROCEDURE_NAME} = 'TGEREMPRESA'"
    "    AND (P.RDB$PACKAGE_NAME IS NULL OR {P.RDB$PACKAGE_NAME} = ''))"
    "  THEN 'procedure'"
    "  WHEN EXISTS (SELECT 1 FROM RDB$RELATIONS R"
    "   WHERE {R.RDB$RELATION_NAME} = 'TGEREMPRESA' AND R.RDB$VIEW_BLR IS NOT NULL)"
    "  THEN 'view'"
    "  WHEN EXISTS (SELECT 1 FROM RDB$RELATIONS R"
    "   WHERE {R.RDB$RELATION_NAME} = 'TGEREMPRESA' AND R.RDB$EXTERNAL_FILE IS NOT NULL)"
    "  THEN 'external'"
    "  ELSE 'table'"
    " END) AS TABLE_KIND,"
    " (SELECT FIRST 1 {C.RDB$FIELD_NAME} FROM RDB$RELATION_FIELDS C"
    "   JOIN RDB$FIELDS F ON {F.RDB$FIELD_NAME} = {C.RDB$FIELD_SOURCE}"
    "   WHERE {C.RDB$RELATION_NAME} = 'TGEREMPRESA'"
    "    AND {C.RDB$FIELD_NAME} IN ('NOMEFANTASIA', 'CPFCNPJ')"
    "    AND F.RDB$COMPUTED_BLR IS NOT NULL"
    "   ORDER BY C.RDB$FIELD_POSITION) AS COMPUTED_COLUMN"
    " FROM RDB$DATABASE";

// query with each {column} replaced by the name stored in that column as the engine reads it
// into its metadata: up to its first NUL (it takes the stored CHAR as a C string), trailing
// blanks dropped, in the case stored. A file may store NOMEFANTASIA, a NUL and blanks: that
// CHAR equals no name the company query spells, yet the engine resolves NomeFantasia to the
// column. The NUL appended keeps a name without one whole.
std::string WithEngineNames(const std::string& query) {
    std::string expanded;
    std::size_t from = 0;
    for (std::size_t open = query.find('{'); open != std::string::npos;
         open = query.find('{', from)) {
        const std::size_t close = query.find('}', open);
        const std::string withNul = query.substr(open + 1, close - open - 1) + " || ASCII_CHAR(0)";
        expanded += query.substr(from, open - from) + "TRIM(TRAILING FROM LEFT(" + withNul +
                    ", POSITION(ASCII_CHAR(0) IN " + withNul + ") - 1))";
        from = close + 1;
    }
    return expanded + query.substr(from);
}

// The column as the company query spells it.
std::string QueryColumnName(const std::string& upperCase) {
    return upperCase == "NOMEFANTASIA" ? "NomeFantasia" : upperCase;
}

} // namespace

void CheckCompanyTableRunsNoCode(TSQLConnection& connection, const std::string& path) {
    TSQLQuery query(connection);
    query.SQL = WithEngineNames(CompanyTableQuery);
    query.Open();
    // RDB$DATABASE holds one row in every database; without it nothing here was checked.
    if (query.IsEmpty()) {
        throw EDatabaseError("The system tables of " + path +
                             " are damaged: they say nothing of its company table");
    }
    const std::string kind = query.FieldAsText("TABLE_KIND");
    const std::string computed = query.FieldAsText("COMPUTED_COLUMN");
    const std::string runsCode = ": reading it would run the database's own code";
    if (kind == "procedure") {
        throw EDatabaseError("The company table of " + path + " is a stored procedure" + runsCode);
    }
    if (kind == "view") {
        throw EDatabaseError("The company table of " + path + " is a view" + runsCode);
    }
    if (kind == "external") {
        throw EDatabaseError("The company table of " + path +
                             " is an external table: reading it would open a file outside the "
                             "database");
    }
    if (!computed.empty()) {
        throw EDatabaseError("The company table of " + path + " computes its column " +
                             QueryColumnName(computed) + runsCode);
    }
}

} // namespace nuvro
