#include "date_separator.h"

#include <langinfo.h>

namespace nuvro {

// Reads the LC_TIME category that the program set from the environment at start.
std::string RegionalDateSeparator() {
    const char* pattern = nl_langinfo(D_FMT);
    if (pattern == nullptr) {
        return std::string(DefaultDateSeparator);
    }
    return SeparatorOfDatePattern(pattern);
}

} // namespace nuvro
