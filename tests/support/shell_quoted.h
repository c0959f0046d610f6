#pragma once
// Test support: a text in single quotes for the shell, for paths baked into test scripts.

#include <string>

namespace nuvro::test {

inline std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

} // namespace nuvro::test
