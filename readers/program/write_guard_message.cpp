/*
 * Builds the message for a database file that names a foreign file for writing, with any reason in
 * parentheses.
 */
#include "write_guard.h"

namespace nuvro {

std::string ForeignWriteMessage(const std::string& path, const std::string& other,
                                const std::string& reason) {
    return "The database file " + path + " names another file for writing, " + other +
           ", that is not one of its own" + (reason.empty() ? "" : " (" + reason + ")");
}

} // namespace nuvro
