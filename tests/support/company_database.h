#pragma once
// Real company database files for tests, made with the project's own tool.

#include <filesystem>
#include <string>
#include <vector>

namespace nuvro::test {

// Runs scripts/make-company-db with options for the database file path; fails the test
// with the tool's output when it fails.
void MakeCompanyDatabase(const std::filesystem::path& file,
                         const std::vector<std::string>& options);

// Runs tests/support/make-hostile-db --kind for the database file path: a database that
// crashes ("damaged-page"), hangs ("endless-connect") or slows ("slow-read") the engine.
// False when it fails.
bool MakeHostileDatabase(const std::string& kind, const std::filesystem::path& file);

// Runs tests/support/make-named-files-db --kind for the database file path, naming other: a
// database that names other for the engine to write ("secondary", "shadow", "difference",
// "missing-shadow", "conditional-shadow", "stalled-difference"). False when it fails.
bool MakeNamedFilesDatabase(const std::string& kind, const std::filesystem::path& file,
                            const std::filesystem::path& other);

// Runs an isql-fb script (UTF-8, connection character set UTF8) that creates its own database.
void RunIsql(const std::string& script);

// A company database ("Empresa do Dono") that the account DONO owns, whose connect trigger
// refuses every login; anyone may read its company table.
void MakeOwnedLoginRefusingDatabase(const std::filesystem::path& file);

// The message of a file that account may not open with its triggers off (neither SYSDBA nor the
// file's owner).
std::string TriggersOffRefusedMessage(const std::string& account, const std::string& path);

// The names of folder's entries in the order the system lists them.
std::vector<std::string> ListedNames(const std::filesystem::path& folder);

} // namespace nuvro::test
