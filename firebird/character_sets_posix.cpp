#include "character_sets.h"

#include <cerrno>
#include <iconv.h>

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

} // namespace

std::string DecodeToUtf8(std::string_view bytes, const TCharacterSet& characterSet) {
    const char* from =
        characterSet.IconvName.empty() ? AnsiCodePage : characterSet.IconvName.data();
    TConverter converter(from);
    if (!converter.Valid()) {
        // The table names only encodings glibc knows; a stripped iconv keeps the bytes visible.
        return std::string(bytes);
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
    return result;
}

std::string ClientFileName(const std::string& utf8Path) {
    return utf8Path;
}

} // namespace nuvro
