#pragma once
// Taxpayer numbers (CPF and CNPJ): their bare digits and their display form.

#include <string>
#include <string_view>

namespace nuvro {

// Display masks: a body, then ";", the save flag, ";" and the blank character.
inline constexpr std::string_view CpfMask = "999.999.999-99;0; ";
inline constexpr std::string_view CnpjMask = "99.999.999/9999-99;0; ";

// The characters "0" to "9" of text, in their order; every other byte is dropped.
std::string DigitsOnly(std::string_view text);

// Lays value into mask: "9" takes one character of value (or the blank when value has run
// out), "/" shows dateSeparator, any other body character shows itself. Characters of value
// beyond the last position stay at the end. An empty value or mask gives value unchanged.
std::string ApplyEditMask(std::string_view mask, std::string_view value,
                          std::string_view dateSeparator);

// The CPF or CNPJ display form of identifier. An empty kind picks the mask by the number of
// digits; "F"/"P" (any case) force the CPF mask and "J" the CNPJ mask; any other kind, an
// identifier without digits, and the two all-zero identifiers give the empty text.
std::string FormatTaxId(std::string_view identifier, std::string_view kind,
                        std::string_view dateSeparator);

// As above, with the user's regional date separator.
std::string FormatTaxId(std::string_view identifier, std::string_view kind = {});

} // namespace nuvro
