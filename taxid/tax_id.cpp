#include "tax_id.h"

#include "date_separator.h"

namespace nuvro {
namespace {

constexpr std::string_view AllZeroCpf = "00000000000";
constexpr std::string_view AllZeroCnpj = "00000000000000";
constexpr char MaskPosition = '9';
constexpr char MaskDateSeparator = '/';

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Bytes taken by the UTF-8 character that starts at text[at] (1 for a stray byte).
std::size_t CharacterLength(std::string_view text, std::size_t at) {
    std::size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        ++end;
    }
    return end - at;
}

struct MaskParts {
    std::string_view body;
    std::string_view blank;
};

// A mask ends in ";<save flag>;<blank>"; a mask without that ending is all body.
MaskParts SplitMask(std::string_view mask) {
    const std::size_t n = mask.size();
    if (n >= 4 && mask[n - 4] == ';' && mask[n - 2] == ';') {
        return {mask.substr(0, n - 4), mask.substr(n - 1)};
    }
    return {mask, " "};
}

std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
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
    const MaskParts parts = SplitMask(mask);
    std::string output(value);
    std::size_t cursor = 0; // byte offset at which the next body character takes effect
    for (char bodyChar : parts.body) {
        if (bodyChar == MaskPosition) {
            if (cursor >= output.size()) {
                output.append(parts.blank);
                cursor = output.size();
            } else {
                cursor += CharacterLength(output, cursor);
            }
        } else {
            const std::string_view shown =
                bodyChar == MaskDateSeparator ? dateSeparator : std::string_view(&bodyChar, 1);
            output.insert(cursor, shown);
            cursor += shown.size();
        }
    }
    return output;
}

std::string FormatTaxId(std::string_view identifier, std::string_view kind,
                        std::string_view dateSeparator) {
    const std::string digits = DigitsOnly(identifier);
    if (digits == AllZeroCpf || digits == AllZeroCnpj) {
        return {};
    }
    std::string kindLetter;
    if (!kind.empty()) {
        kindLetter = UpperAscii(kind);
    } else {
        kindLetter = digits.size() <= AllZeroCpf.size() ? "F" : "J";
    }
    if (kindLetter == "F" || kindLetter == "P") {
        return ApplyEditMask(CpfMask, digits, dateSeparator);
    }
    if (kindLetter == "J") {
        return ApplyEditMask(CnpjMask, digits, dateSeparator);
    }
    return {};
}

std::string FormatTaxId(std::string_view identifier, std::string_view kind) {
    return FormatTaxId(identifier, kind, RegionalDateSeparator());
}

} // namespace nuvro
