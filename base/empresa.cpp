/*
 * Joins name and document as they stand, without checking either.
 */
#include "empresa.h"

namespace nuvro {

std::string CompanyEntryText(const TEmpresa& company) {
    return company.Nome + " CNPJ: " + company.Documento;
}

} // namespace nuvro
