#include "character_sets.h"
#include "utf8.h"

#include <cerrno>
#include <functional>
#include <iconv.h>
#include <map>
#include <string>

namespace nuvro {

namespace {

// POSIX has no ANSI code page; the texts Windows programs stored are Windows-1252.
constexpr const char* AnsiCodePage = "CP1252";
constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";

class TConverter {
public:
    explicit TConverter(const char* from) : handle_(iconv_open("UTF-8", from)) {}
    ~TConverter() {
        if (Valid()) {
            iconv_close(handle_);
        }
    }
    TConverter(const TConverter&) = delete;
    TConverter& operator=(const TConverter&) = delete;
    bool Valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Handle() const { return handle_; }

private:
    iconv_t handle_;
};

// Opening a converter loads glibc's module for its character set every time; the few that a
// run needs stay open for the thread's life instead, each back in its initial state when it
// is handed out.
TConverter& ConverterFrom(const char* from) {
    thread_local std::map<std::string, TConverter, std::less<>> converters;
    auto found = converters.find(std::string_view(from));
    if (found == converters.end()) {
        found = converters.try_emplace(from, from).first;
    }
    if (found->second.Valid()) {
        iconv(found->second.Handle(), nullptr, nullptr, nullptr, nullptr);
    }
    return found->second;
}

// glibc reads and writes the five- and six-byte forms of the first UTF-8 definition, which
// are no UTF-8 today: each byte of such a form shows as a replacement, as any undefined byte.
std::string WithInvalidReplaced(const std::string& text) {
    std::string valid;
    valid.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8CharacterLength(text, at);
        if (length == 0) {
            valid += ReplacementCharacter;
            ++at;
        } else {
            valid.append(text, at, length);
            at += length;
        }
    }
    return valid;
}

} // namespace

std::string DecodeToUtf8(std::string_view bytes, const TCharacterSet& characterSet) {
    const char* from =
        characterSet.IconvName.empty() ? AnsiCodePage : characterSet.IconvName.data();
    TConverter& converter = ConverterFrom(from);
    if (!converter.Valid()) {
        // The table names only encodings glibc knows; a stripped iconv keeps the bytes visible.
        return WithInvalidReplaced(std::string(bytes));
    }
    std::string result;
    char buffer[256];
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t done = iconv(converter.Handle(), &in, &inLeft, &out, &outLeft);
        result.append(buffer, static_cast<std::size_t>(out - buffer));
        if (done != static_cast<std::size_t>(-1)) {
            continue;
        }
        if (errno == E2BIG) {
            continue;
        }
        // An undefined byte or a cut sequence: show the replacement and go on after it.
        result += ReplacementCharacter;
        ++in;
        --inLeft;
        iconv(converter.Handle(), nullptr, nullptr, nullptr, nullptr);
    }
    return WithInvalidReplaced(result);
}

std::string ClientMessageToUtf8(std::string_view message) {
    return std::string(message);
}

} // namespace nuvro
