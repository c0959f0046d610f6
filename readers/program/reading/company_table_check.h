#pragma once
// What reading the company row of a database would run: the check, on the system tables of the
// attached database, that the company query reads stored values and calls none of the
// database's own code.

#include "sql_connection.h"

#include <string>

namespace nuvro {

// Throws EDatabaseError naming path and what the company query (company_reader.h) would run
// when TGerEmpresa is a stored procedure, a view or an external table, or when one of the two
// columns it reads is computed. A database without TGerEmpresa, or without one of its columns,
// passes: the query itself then fails with the engine's own message.
void CheckCompanyTableRunsNoCode(TSQLConnection& connection, const std::string& path);

} // namespace nuvro
