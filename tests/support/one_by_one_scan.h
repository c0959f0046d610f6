#pragma once
// The one-by-one reading of a data folder in one process: the outcome the launcher's scan
// through its readers must match.

#include "empresa.h"

#include <functional>
#include <string>

namespace nuvro {

using TCompanyFileReader = std::function<TEmpresa(const std::string& path)>;
using TCompanySink = std::function<void(std::string text, TEmpresa company)>;

// Reads every "*.Nuvro" entry of dataFolder (which ends with the platform's separator) one by
// one, in the order the system lists them, and hands each entry text and record to sink, the
// record's path being the one read, as the launcher keeps it. The first error ends the scan and
// propagates; what was handed over before it stays handed over. A missing or unreadable folder
// hands nothing over and is no error.
void ScanCompanies(const std::string& dataFolder, const TCompanyFileReader& readCompany,
                   const TCompanySink& sink);

} // namespace nuvro
