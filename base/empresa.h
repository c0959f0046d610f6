#pragma once
// The company record read from one company database.

#include <string>

namespace nuvro {

struct TEmpresa {
    std::string Nome;      // trade name
    std::string Documento; // display form of the CPF or CNPJ
    std::string Banco;     // full path of the database file (a path, not a database handle)
};

// The company list's text for a record: "<Nome> CNPJ: <Documento>", for CPFs too.
std::string CompanyEntryText(const TEmpresa& company);

} // namespace nuvro
