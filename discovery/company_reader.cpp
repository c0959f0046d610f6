/*
 * Reads one company per database file. A reader's first read loads the credentials, and its later
 * reads reuse them together with its one client object, while the connection and the query last
 * for a single call. ScanCompanies makes one read per matching file and passes each company on
 * before the next is read, so it gathers nothing itself and an exception ends the scan where it
 * stands.
 */
#include "company_reader.h"

#include "client_library.h"
#include "folder_search.h"
#include "sql_query.h"
#include "tax_id.h"

#include <optional>

namespace nuvro {

struct TCompanyReader::TState {
    TState(std::string clientLibraryFileName, std::function<TCredentials()> loadCredentials)
        : Client(std::move(clientLibraryFileName)), LoadCredentials(std::move(loadCredentials)) {}

    TClientLibrary Client;
    std::function<TCredentials()> LoadCredentials;
    std::optional<TCredentials> Credentials;

    // A loader that throws leaves Credentials empty, so the next read calls it again. The
    // reference stays good as long as the state does, since a loaded value is not replaced.
    const TCredentials& CurrentCredentials() {
        if (!Credentials) {
            Credentials = LoadCredentials();
        }
        return *Credentials;
    }
};

TCompanyReader::TCompanyReader(std::string clientLibraryFileName,
                               std::function<TCredentials()> credentials)
    : state_(std::make_unique<TState>(std::move(clientLibraryFileName), std::move(credentials))) {}

// Defined here, where TState is complete, as the unique_ptr's deleter needs.
TCompanyReader::~TCompanyReader() = default;

TEmpresa TCompanyReader::ReadCompany(const std::string& path) {
    const TCredentials& credentials = state_->CurrentCredentials();
    TSQLConnection connection(state_->Client, path, credentials.DatabaseUserName,
                              credentials.DatabasePassword);
    // Declared after the connection, so the query is freed first, also on an error.
    TSQLQuery query(connection);
    query.SQL = CompanyQuery;
    query.Open();
    TEmpresa company;
    company.Nome = query.FieldAsText("NomeFantasia", MaxCompanyTextCharacters);
    company.Documento = FormatTaxId(query.FieldAsText("CPFCNPJ", MaxCompanyTextCharacters), "");
    company.Banco = path;
    return company;
}

void ScanCompanies(const std::string& dataFolder, const TCompanyFileReader& readCompany,
                   const TCompanySink& sink) {
    SearchCompanyFiles(dataFolder, [&](const std::string& name) {
        TEmpresa company = readCompany(dataFolder + name);
        // Built before the sink call: arguments have no fixed order of evaluation, so inside the
        // call company could be moved from first.
        std::string text = CompanyEntryText(company);
        sink(std::move(text), std::move(company));
    });
}

} // namespace nuvro
