#pragma once
// Reading company databases through the Firebird client: one company record per database file,
// the reader program's work.

#include "attach_route.h"
#include "database_account.h"
#include "empresa.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace nuvro {

// The one statement run on every company database, exactly as written.
inline constexpr const char* CompanyQuery = "SELECT NomeFantasia, CPFCNPJ FROM TGerEmpresa";

// The most characters of the trade name and of the identifier that are read and shown. A
// real trade name is far shorter (the federal register keeps 55 characters for it, 150 for
// the legal name) and the list shows about 60; a stored text of megabytes would otherwise cost
// seconds of reading and of laying out the list before the window appears.
inline constexpr std::size_t MaxCompanyTextCharacters = 255;

// Reads the company record of database files with one database account. Owns the Firebird
// client library, loaded at the first connection and kept loaded for the reader's life.
class TCompanyReader {
public:
    TCompanyReader(std::string clientLibraryFileName, TCredentials account);
    ~TCompanyReader();
    TCompanyReader(const TCompanyReader&) = delete;
    TCompanyReader& operator=(const TCompanyReader&) = delete;

    // Opens the database at path without its triggers, checks that the company query would run
    // none of its code (company_table_check.h), runs the query and closes the database again;
    // of the trade name and the identifier, the first MaxCompanyTextCharacters characters
    // count. The record's path (Banco) is left empty: the caller keeps the path it asked for.
    // The attach takes route, or the file's first route when none is given; the local server's
    // route falls back to the embedded engine when no server answers (attach_route_choice.h).
    // Throws EDatabaseError (or the credentials' error) with the exact message of the failure.
    TEmpresa ReadCompany(const std::string& path, std::optional<TAttachRoute> route = std::nullopt);

private:
    // ReadCompany by route alone.
    TEmpresa ReadCompanyBy(const std::string& path, TAttachRoute route);

    struct TState;
    std::unique_ptr<TState> state_;
};

} // namespace nuvro
