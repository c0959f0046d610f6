#pragma once
// UTF-16 for the wide Win32 calls, from the program's UTF-8 texts.

#include <string>

namespace nuvro {

// The UTF-16 form of utf8; the empty text for an empty or invalid utf8.
std::wstring Utf16FromUtf8(const std::string& utf8);

} // namespace nuvro
