#include "one_by_one_scan.h"

#include "folder_search.h"

namespace nuvro {

void ScanCompanies(const std::string& dataFolder, const TCompanyFileReader& readCompany,
                   const TCompanySink& sink) {
    SearchCompanyFiles(dataFolder, [&](const std::string& name) {
        const std::string path = dataFolder + name;
        TEmpresa company = readCompany(path);
        // As the launcher does: the record's path is the one that was read.
        company.Banco = path;
        std::string text = CompanyEntryText(company);
        sink(std::move(text), std::move(company));
    });
}

} // namespace nuvro
