/*
 * Moves whole files in binary mode, so line ends and NUL bytes pass unchanged; a stream that
 * failed to open yields no characters, hence the empty text on reading.
 */
#include "files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace nuvro::test {

void WriteFile(const std::filesystem::path& path, const std::string& contents) {
    std::ofstream file(path, std::ios::binary);
    file << contents;
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace nuvro::test
