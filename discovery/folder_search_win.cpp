#include "folder_search.h"

#include <string>
#include <windows.h>

namespace nuvro {

namespace {

std::wstring WideFromUtf8(const std::string& text) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            length);
    }
    return wide;
}

std::string Utf8FromWide(const wchar_t* wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) {
        return {};
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(length - 1));
    return text;
}

class TSearch {
public:
    TSearch(const std::wstring& pattern, WIN32_FIND_DATAW& found)
        : handle_(FindFirstFileW(pattern.c_str(), &found)) {}
    ~TSearch() {
        if (Valid()) {
            FindClose(handle_);
        }
    }
    TSearch(const TSearch&) = delete;
    TSearch& operator=(const TSearch&) = delete;
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool Next(WIN32_FIND_DATAW& found) { return FindNextFileW(handle_, &found) != FALSE; }

private:
    HANDLE handle_;
};

} // namespace

// The wide search, so names reach the program as UTF-8 whatever the ANSI code page. The
// system matches the pattern without regard to case and yields entries of every attribute
// (directories, hidden, system and read-only ones alike); none is filtered out.
void SearchCompanyFiles(const std::string& folder,
                        const std::function<void(const std::string& name)>& visit) {
    WIN32_FIND_DATAW found{};
    TSearch search(WideFromUtf8(folder + std::string(CompanyFilePattern)), found);
    if (!search.Valid()) {
        return;
    }
    do {
        visit(Utf8FromWide(found.cFileName));
    } while (search.Next(found));
}

} // namespace nuvro
