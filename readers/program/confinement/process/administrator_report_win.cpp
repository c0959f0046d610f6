#include "administrator_report.h"

#include <cstdio>

namespace nuvro {

// A Windows reader has no confinement of the kernel's to miss: what it reports is rare, and goes
// to standard error alone.
void PrepareAdministratorReports() {}

void ReportToAdministrator(const std::string& text) {
    std::fprintf(stderr, "nuvro-company-reader: %s\n", text.c_str());
}

} // namespace nuvro
