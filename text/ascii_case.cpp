/*
 * Compares two texts byte by byte, folding only A to Z; other bytes, such as those of accented
 * letters, must match exactly.
 */
#include "ascii_case.h"

#include <algorithm>

namespace nuvro {

bool EqualIgnoringAsciiCase(std::string_view left, std::string_view right) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    // Given both ends, std::equal also finds texts of different lengths unequal.
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [&](char a, char b) { return lower(a) == lower(b); });
}

} // namespace nuvro
