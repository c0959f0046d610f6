#include "folder_search.h"

#include <dirent.h>
#include <memory>

namespace nuvro {

namespace {

struct TDirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};

} // namespace

void SearchCompanyFiles(const std::string& folder,
                        const std::function<void(const std::string& name)>& visit) {
    const std::unique_ptr<DIR, TDirectoryCloser> directory(opendir(folder.c_str()));
    if (!directory) {
        return;
    }
    // readdir gives the file system's own order; an error ends the search like its end does.
    while (const dirent* entry = readdir(directory.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (MatchesCompanyFilePattern(name)) {
            visit(std::string(name));
        }
    }
}

} // namespace nuvro
