#include "one_by_one_scan.h"

#include "folder_search.h"

namespace nuvro {

void ScanCompanies(const std::string& dataFolder, const TCompanyFileReader& readCompany,
                   const TCompanySink& sink) {
    SearchCompanyFiles(dataFolder, [&](const std::string& name) {
        TEmpresa company = readCompany(dataFolder + name);
        std::string text = CompanyEntryText(company);
        sink(std::move(text), std::move(company));
    });
}

} // namespace nuvro
