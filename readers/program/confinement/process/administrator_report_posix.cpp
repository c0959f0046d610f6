#include "administrator_report.h"

#include <cstdio>
#include <syslog.h>

namespace nuvro {

void PrepareAdministratorReports() {
    // Connected now: the confinement that follows lets no new connection to the log be made
    // where the kernel rules local sockets.
    openlog("nuvro-company-reader", LOG_PID | LOG_NDELAY, LOG_USER);
}

void ReportToAdministrator(const std::string& text) {
    std::fprintf(stderr, "nuvro-company-reader: %s\n", text.c_str());
    syslog(LOG_WARNING, "%s", text.c_str());
}

} // namespace nuvro
