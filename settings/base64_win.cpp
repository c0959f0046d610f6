#include <windows.h>
// windows.h stays first: wincrypt.h needs its types.
#include "base64.h"

#include <climits>
#include <stdexcept>
#include <wincrypt.h>

namespace nuvro {

namespace {

constexpr DWORD Base64OnOneLine = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;

const BYTE* Bytes(std::string_view bytes) {
    return reinterpret_cast<const BYTE*>(bytes.data());
}

} // namespace

std::string Base64Encode(std::string_view bytes) {
    if (bytes.empty()) {
        return {};
    }
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        throw std::length_error("Base64Encode: too many bytes");
    }
    const auto size = static_cast<DWORD>(bytes.size());
    DWORD length = 0;
    if (!CryptBinaryToStringA(Bytes(bytes), size, Base64OnOneLine, nullptr, &length)) {
        throw std::runtime_error("Cannot write base64 (error " + std::to_string(GetLastError()) +
                                 ")");
    }
    // The first call counts the terminating null, the second one leaves it out.
    std::string text(length, '\0');
    if (!CryptBinaryToStringA(Bytes(bytes), size, Base64OnOneLine, text.data(), &length)) {
        throw std::runtime_error("Cannot write base64 (error " + std::to_string(GetLastError()) +
                                 ")");
    }
    text.resize(length);
    return text;
}

std::optional<std::string> Base64Decode(std::string_view text) {
    if (text.empty()) {
        return std::string();
    }
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::nullopt;
    }
    const auto size = static_cast<DWORD>(text.size());
    DWORD length = 0;
    if (!CryptStringToBinaryA(text.data(), size, CRYPT_STRING_BASE64, nullptr, &length, nullptr,
                              nullptr)) {
        return std::nullopt;
    }
    std::string bytes(length, '\0');
    if (!CryptStringToBinaryA(text.data(), size, CRYPT_STRING_BASE64,
                              reinterpret_cast<BYTE*>(bytes.data()), &length, nullptr, nullptr)) {
        return std::nullopt;
    }
    bytes.resize(length);
    // The system also reads line breaks, blanks and missing padding; only the one written form
    // is taken, so every stored text has exactly one reading.
    if (Base64Encode(bytes) != text) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace nuvro
