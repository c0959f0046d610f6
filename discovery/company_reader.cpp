#include "company_reader.h"

#include <stdexcept>

// Placeholder until the Firebird layer lands: every read fails with a clear message.
namespace nuvro {

struct TCompanyReader::State {};

TCompanyReader::TCompanyReader() : state_(std::make_unique<State>()) {}
TCompanyReader::TCompanyReader(std::string, std::function<TCredentials()>)
    : state_(std::make_unique<State>()) {}
TCompanyReader::~TCompanyReader() = default;

TEmpresa TCompanyReader::ReadCompany(const std::string&) {
    throw std::runtime_error("Company databases cannot be read yet");
}

void ScanCompanies(const std::string&, const CompanyFileReader&, const CompanySink&) {}

TCredentials LoadCredentialsSettings() { return {}; }

} // namespace nuvro
