/*
 * Folds case by byte ranges, with no locale, so the bytes of accented UTF-8 letters pass through
 * unchanged.
 */
#include "ascii_case.h"

#include <algorithm>

namespace nuvro {

namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

bool EqualIgnoringAsciiCase(std::string_view left, std::string_view right) {
    // With both ends given, texts of different lengths compare unequal instead of one being read
    // past its end.
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
}

std::string ToUpperAscii(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), UpperAscii);
    return upper;
}

} // namespace nuvro
