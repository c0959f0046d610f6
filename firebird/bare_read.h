#pragma once
// The plainest read of one row the client allows: attach, start a read-only transaction,
// prepare, execute, fetch one row, drop the statement, commit and detach, with nothing around
// the client's own calls. The yardstick the benchmarks hold the database layer against; the
// launcher itself never uses it.

#include "client_library.h"

#include <string>
#include <string_view>

namespace nuvro {

// Throws EDatabaseError with the client's text when a step fails. The statement may give at
// most two columns. configuration, when given, is the client's per-attach configuration.
void BareReadFirstRow(TClientLibrary& client, const std::string& path, const std::string& userName,
                      const std::string& password, const char* statement,
                      std::string_view configuration = {});

} // namespace nuvro
