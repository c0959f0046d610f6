#pragma once
// The letters A to Z without regard to their case, the way Firebird's unquoted identifiers, the
// settings' keys, the database files' extension and the tax id kinds are matched. Every other
// byte stays as it is.

#include <string>
#include <string_view>

namespace nuvro {

bool EqualIgnoringAsciiCase(std::string_view left, std::string_view right);

std::string ToUpperAscii(std::string_view text);

} // namespace nuvro
