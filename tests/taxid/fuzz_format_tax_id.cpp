// libFuzzer entry: FormatTaxId must take any bytes as identifier and kind.
#include "tax_id.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The remainder by size + 1 ranges from 0 to size, so either part may be empty: with 4 bytes
    // and a first byte of 7, the split is 7 % 5 = 2. Empty input never reads data[0].
    const std::size_t split = size == 0 ? 0 : data[0] % (size + 1);
    const std::string_view identifier = input.substr(0, split);
    const std::string_view kind = input.substr(split);
    const std::string shown = nuvro::FormatTaxId(identifier, kind, "/");
    const std::string digits = nuvro::DigitsOnly(identifier);
    // With an empty kind, formatting must keep the digits and their order; the two all-zero
    // identifiers are exempt.
    if (kind.empty() && digits != "00000000000" && digits != "00000000000000" &&
        nuvro::DigitsOnly(shown) != digits) {
        __builtin_trap();
    }
    return 0;
}
