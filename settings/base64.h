#pragma once
// Base64 (RFC 4648, with padding): how binary protected data is kept in a text settings file.

#include <optional>
#include <string>
#include <string_view>

namespace nuvro {

std::string Base64Encode(std::string_view bytes);
// nullopt for text that is not base64.
std::optional<std::string> Base64Decode(std::string_view text);

} // namespace nuvro
