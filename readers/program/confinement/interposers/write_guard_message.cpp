/*
 * Words the refusal of a foreign write as one sentence.
 */
#include "write_guard.h"

namespace nuvro {

std::string ForeignWriteMessage(const std::string& path, const std::string& other,
                                const std::string& why) {
    // FailAndEnd cuts overlong messages at the end, so why is lost first.
    return "The database file " + path + " names another file for writing, " + other + ", " + why;
}

} // namespace nuvro
