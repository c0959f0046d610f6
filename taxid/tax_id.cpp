#include "tax_id.h"

#include "ascii_case.h"
#include "date_separator.h"
#include "utf8.h"

#include <algorithm>

namespace nuvro {
namespace {

constexpr std::string_view AllZeroCpf = "00000000000";
constexpr std::string_view AllZeroCnpj = "00000000000000";
constexpr char MaskPosition = '9';
constexpr char MaskDateSeparator = '/';

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Bytes of the value's character at text[at]; a byte that starts no complete UTF-8 character
// takes a position of its own.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
    return std::max<std::size_t>(Utf8CharacterLength(text, at), 1);
}

struct TMaskParts {
    std::string_view body;
    std::string_view blank;
};

// A mask ends in ";<save flag>;<blank>"; a mask without that ending is all body.
TMaskParts SplitMask(std::string_view mask) {
    const std::size_t n = mask.size();
    if (n >= 4 && mask[n - 4] == ';' && mask[n - 2] == ';') {
        return {mask.substr(0, n - 4), mask.substr(n - 1)};
    }
    return {mask, " "};
}

// The mask for a kind letter ("F" or "P": CPF, "J": CNPJ, any other: none). Without a kind,
// up to eleven digits are taken for a CPF and more for a CNPJ.
std::string_view MaskForKind(std::string_view kind, std::size_t digitCount) {
    if (kind.empty()) {
        return digitCount <= AllZeroCpf.size() ? CpfMask : CnpjMask;
    }
    const std::string letter = ToUpperAscii(kind);
    if (letter == "F" || letter == "P") {
        return CpfMask;
    }
    if (letter == "J") {
        return CnpjMask;
    }
    return {};
}

} // namespace

std::string DigitsOnly(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (IsDigit(c)) {
            digits += c;
        }
    }
    return digits;
}

std::string ApplyEditMask(std::string_view mask, std::string_view value,
                          std::string_view dateSeparator) {
    if (value.empty() || mask.empty()) {
        return std::string(value);
    }
    const TMaskParts parts = SplitMask(mask);
    // Literals go in before the value's next character, positions take that character (or a
    // blank once the value has run out), and whatever the body did not take follows it.
    std::string output;
    output.reserve(parts.body.size() + value.size());
    std::size_t next = 0; // byte offset of the value's next unplaced character
    for (char bodyChar : parts.body) {
        if (bodyChar == MaskPosition) {
            if (next < value.size()) {
                const std::size_t length = CharacterLength(value, next);
                output.append(value.substr(next, length));
                next += length;
            } else {
                output.append(parts.blank);
            }
        } else if (bodyChar == MaskDateSeparator) {
            output.append(dateSeparator);
        } else {
            output += bodyChar;
        }
    }
    output.append(value.substr(next));
    return output;
}

std::string FormatTaxId(std::string_view identifier, std::string_view kind,
                        std::string_view dateSeparator) {
    const std::string digits = DigitsOnly(identifier);
    if (digits == AllZeroCpf || digits == AllZeroCnpj) {
        return {};
    }
    const std::string_view mask = MaskForKind(kind, digits.size());
    return mask.empty() ? std::string() : ApplyEditMask(mask, digits, dateSeparator);
}

std::string FormatTaxId(std::string_view identifier, std::string_view kind) {
    return FormatTaxId(identifier, kind, RegionalDateSeparator());
}

} // namespace nuvro
