// libFuzzer entry: any bytes as a parameter text. Its words are never empty, hold no blank, and
// are the text's other characters in their order, one word per run of them.
#include "parameter_words.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };

    std::string expected;
    std::size_t runs = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isBlank(text[i])) {
            expected += text[i];
            runs += i == 0 || isBlank(text[i - 1]) ? 1 : 0;
        }
    }
    std::string joined;
    const auto words = nuvro::SplitParameterText(text);
    for (const std::string& word : words) {
        for (const char c : word) {
            if (isBlank(c)) {
                __builtin_trap();
            }
        }
        if (word.empty()) {
            __builtin_trap();
        }
        joined += word;
    }
    if (joined != expected || words.size() != runs) {
        __builtin_trap();
    }
    return 0;
}
