#include "company_reader.h"

#include "attach_route_choice.h"
#include "client_library.h"
#include "company_table_check.h"
#include "sql_query.h"
#include "tax_id.h"

namespace nuvro {

struct TCompanyReader::TState {
    TState(std::string clientLibraryFileName, TCredentials account)
        : Client(std::move(clientLibraryFileName)), Account(std::move(account)) {}

    TClientLibrary Client;
    TCredentials Account;
};

TCompanyReader::TCompanyReader(std::string clientLibraryFileName, TCredentials account)
    : state_(std::make_unique<TState>(std::move(clientLibraryFileName), std::move(account))) {}

TCompanyReader::~TCompanyReader() = default;

TEmpresa TCompanyReader::ReadCompany(const std::string& path, std::optional<TAttachRoute> route) {
    return ReadByRoute(route ? *route : FirstRouteFor(AttachPath(path)),
                       [&](TAttachRoute by) { return ReadCompanyBy(path, by); });
}

TEmpresa TCompanyReader::ReadCompanyBy(const std::string& path, TAttachRoute route) {
    const TCredentials& account = state_->Account;
    TSQLConnection connection(state_->Client, path, account.DatabaseUserName,
                              account.DatabasePassword, route);
    // On the attachment that the query then uses: the file checked is the file read.
    CheckCompanyTableRunsNoCode(connection, path);
    // Declared after the connection, so the query is freed first, also on an error.
    TSQLQuery query(connection);
    query.SQL = CompanyQuery;
    query.Open();
    TEmpresa company;
    company.Nome = query.FieldAsText("NomeFantasia", MaxCompanyTextCharacters);
    company.Documento = FormatTaxId(query.FieldAsText("CPFCNPJ", MaxCompanyTextCharacters), "");
    return company;
}

} // namespace nuvro
