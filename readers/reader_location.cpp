/*
 * Finds the reader program, picks a reader count and lists a data folder's company files.
 */
#include "reader_location.h"

#include "folder_search.h"

#include <algorithm>
#include <thread>

namespace nuvro {

std::string CompanyReaderProgram() {
    const std::string beside = RunningExecutableFolder() + CompanyReaderFileName;
    if (IsFile(beside)) {
        return beside;
    }
    return std::string(NUVRO_LIBEXEC_DIR) + "/" + CompanyReaderFileName;
}

// hardware_concurrency gives 0 when it cannot tell, which becomes 1; 16 becomes 4.
std::size_t DefaultReaderCount() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
}

std::vector<std::string> CompanyFilePaths(const std::string& dataFolder) {
    std::vector<std::string> paths;
    // No separator is put in, so dataFolder has to end with one.
    SearchCompanyFiles(dataFolder,
                       [&](const std::string& name) { paths.push_back(dataFolder + name); });
    return paths;
}

} // namespace nuvro
