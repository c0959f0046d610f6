#pragma once
// Test support: the database account the tests read their databases with.

#include "database_account.h"

namespace nuvro::test {

// The account scripts/make-company-db makes the databases with. (The embedded engine checks
// no password, but a test that passes one passes this one.)
inline const TCredentials TestAccount{"SYSDBA", "masterkey"};

} // namespace nuvro::test
