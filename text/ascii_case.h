#pragma once
// Names compared without regard to the case of the letters A to Z, the way Firebird's unquoted
// identifiers, the settings' keys and the database files' extension are matched.

#include <string_view>

namespace nuvro {

bool EqualIgnoringAsciiCase(std::string_view left, std::string_view right);

} // namespace nuvro
