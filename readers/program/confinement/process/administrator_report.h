#pragma once
// Where a reader says what of its confinement the system could not give it, so that the
// administrator of the machine sees it and not only whoever reads the reader's standard error
// (which the launcher keeps for nobody). One implementation per platform.

#include <string>

namespace nuvro {

// Makes ready to report, while the reader may still reach the system's log. To be called before
// the reader is confined.
void PrepareAdministratorReports();

// Reports text, one line of what stays open or closed, to the system's log (Linux: syslog, which
// the journal takes), as well as to standard error.
void ReportToAdministrator(const std::string& text);

} // namespace nuvro
