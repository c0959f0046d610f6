#include "folder_search.h"
#include "utf16.h"

#include <string>
#include <windows.h>

namespace nuvro {

namespace {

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
    const auto pattern = Utf16FromUtf8(folder + std::string(CompanyFilePattern));
    if (!pattern) {
        return; // a folder no file system entry can be named by
    }
    WIN32_FIND_DATAW found{};
    TSearch search(*pattern, found);
    if (!search.Valid()) {
        return;
    }
    do {
        visit(Utf8FromUtf16(found.cFileName));
    } while (search.Next(found));
}

} // namespace nuvro
