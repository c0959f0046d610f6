#pragma once
// Base64 (RFC 4648, with padding, on one line): how the protected password, which is binary, is
// kept in a text settings file. Windows only, through the system's crypt API.

#include <optional>
#include <string>
#include <string_view>

namespace nuvro {

std::string Base64Encode(std::string_view bytes);
// nullopt for text that is not base64 exactly as Base64Encode writes it.
std::optional<std::string> Base64Decode(std::string_view text);

} // namespace nuvro
