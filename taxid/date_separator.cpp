/*
 * Works out the separator of a short date from a strftime pattern and accepts it only as a single
 * character that is no digit. SeparatorOfDatePattern expands composite conversions, cuts out the
 * text between the first two conversions and hands it to SingleCharacterSeparator; where a step
 * finds nothing fitting, the result is DefaultDateSeparator.
 */
#include "date_separator.h"

#include "utf8.h"

namespace nuvro {
namespace {

// The composite conversions that glibc locales use for their short date.
std::string ExpandComposites(std::string_view pattern) {
    std::string expanded;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            const char conversion = pattern[i + 1];
            if (conversion == 'D' || conversion == 'x') {
                expanded += "%m/%d/%y";
                ++i;
                continue;
            }
            if (conversion == 'F') {
                expanded += "%Y-%m-%d";
                ++i;
                continue;
            }
        }
        expanded += pattern[i];
    }
    return expanded;
}

} // namespace

std::string SingleCharacterSeparator(std::string_view candidate) {
    if (candidate.empty()) {
        return std::string(DefaultDateSeparator);
    }
    const bool isDigit = candidate[0] >= '0' && candidate[0] <= '9';
    // The length is in bytes, so one multi-byte character passes while ". " does not.
    if (Utf8CharacterLength(candidate) != candidate.size() || isDigit) {
        return std::string(DefaultDateSeparator);
    }
    return std::string(candidate);
}

std::string SeparatorOfDatePattern(std::string_view pattern) {
    const std::string expanded = ExpandComposites(pattern);
    std::string_view rest = expanded;
    // Skip to the end of the first conversion ("%d", or "%Ey" / "%-d" style with one flag).
    std::size_t first = rest.find('%');
    if (first == std::string_view::npos || first + 1 >= rest.size()) {
        return std::string(DefaultDateSeparator);
    }
    std::size_t afterFirst = first + 2;
    // In "%-d.%-m.%Y" the flag moves afterFirst from 2 to 3; the second '%' is at 4, which leaves
    // ".".
    if (rest[first + 1] == 'E' || rest[first + 1] == 'O' || rest[first + 1] == '-' ||
        rest[first + 1] == '_' || rest[first + 1] == '0' || rest[first + 1] == '^') {
        ++afterFirst;
    }
    if (afterFirst > rest.size()) {
        return std::string(DefaultDateSeparator);
    }
    const std::size_t second = rest.find('%', afterFirst);
    if (second == std::string_view::npos) {
        return std::string(DefaultDateSeparator);
    }
    // "%d%m%Y" gives empty text here and "%d. %m. %Y" gives ". "; both end as the default.
    return SingleCharacterSeparator(rest.substr(afterFirst, second - afterFirst));
}

} // namespace nuvro
