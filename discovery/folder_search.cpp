#include "folder_search.h"

namespace nuvro {

bool MatchesCompanyFilePattern(std::string_view name) {
    const std::string_view suffix = CompanyFilePattern.substr(1);
    if (name.size() < suffix.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(tail[i]) != lower(suffix[i])) {
            return false;
        }
    }
    return true;
}

} // namespace nuvro
