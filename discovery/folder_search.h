#pragma once
// The folder search for company database files (one implementation per platform), and the list
// of them that the launcher reads.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvro {

inline constexpr std::string_view CompanyFilePattern = "*.Nuvro";

// True when name matches CompanyFilePattern, letter case aside.
bool MatchesCompanyFilePattern(std::string_view name);

// Calls visit with the name (without folder) of every entry of folder matching
// CompanyFilePattern, in the order the system yields them; entries of every kind are taken.
// folder ends with the separator. A missing or unreadable folder yields nothing. An error
// thrown by visit ends the search and propagates.
void SearchCompanyFiles(const std::string& folder,
                        const std::function<void(const std::string& name)>& visit);

// The full path of every "*.Nuvro" entry of dataFolder, in the order the system lists them.
std::vector<std::string> CompanyFilePaths(const std::string& dataFolder);

} // namespace nuvro
