/*
 * Tests names against the company suffix and gathers the folder search's matches as full paths.
 */
#include "folder_search.h"

#include "ascii_case.h"

namespace nuvro {

bool MatchesCompanyFilePattern(std::string_view name) {
    const std::string_view suffix = CompanyFilePattern.substr(1); // what follows the "*"
    // The size test keeps the subtraction from wrapping; a bare ".nuvro" matches too.
    return name.size() >= suffix.size() &&
           EqualIgnoringAsciiCase(name.substr(name.size() - suffix.size()), suffix);
}

std::vector<std::string> CompanyFilePaths(const std::string& dataFolder) {
    std::vector<std::string> paths;
    SearchCompanyFiles(dataFolder,
                       [&](const std::string& name) { paths.push_back(dataFolder + name); });
    return paths;
}

} // namespace nuvro
