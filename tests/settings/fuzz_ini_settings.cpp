// libFuzzer entry: any bytes as a settings file. Reading takes any text; and a credential that
// nuvro-settings accepts, set in it and written out, must read back unchanged.
#include "ini_settings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool IsWritableCredential(const std::string& value) {
    return value.size() <= 255 && std::none_of(value.begin(), value.end(), [](char c) {
               const auto code = static_cast<unsigned char>(c);
               return code < 0x20 || code == 0x7F;
           });
}

} // namespace

// The input is the file's text, then a NUL byte and the value to write.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(input.find('\0'), input.size());
    const std::string file = input.substr(0, split);
    const std::string value = split < input.size() ? input.substr(split + 1) : std::string();

    nuvro::TIniSettings settings = nuvro::TIniSettings::Parse(file);
    settings.Value(nuvro::GeneralSection, "DatabaseUserName");
    settings.Value(nuvro::GeneralSection, "DatabasePassword");
    if (!IsWritableCredential(value)) {
        return 0;
    }
    settings.SetValue(nuvro::GeneralSection, "DatabasePassword", value);
    const std::string written = settings.Text();
    const auto readBack =
        nuvro::TIniSettings::Parse(written).Value(nuvro::GeneralSection, "DatabasePassword");
    if (readBack != value) {
        __builtin_trap();
    }
    return 0;
}
