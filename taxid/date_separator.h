#pragma once
// The short-date separator of the user's regional settings, which shows inside a CNPJ.

#include <string>
#include <string_view>

namespace nuvro {

inline constexpr std::string_view DefaultDateSeparator = "/";

// The separator as the settings give it at this moment (so a change of settings is seen at
// the next call); DefaultDateSeparator where it cannot be read. One per platform.
std::string RegionalDateSeparator();

// candidate when it is exactly one character and not a digit, else DefaultDateSeparator.
std::string SingleCharacterSeparator(std::string_view candidate);

// The separator written between the first two fields of a strftime short-date pattern
// ("%d/%m/%Y" gives "/"), checked by SingleCharacterSeparator.
std::string SeparatorOfDatePattern(std::string_view pattern);

} // namespace nuvro
