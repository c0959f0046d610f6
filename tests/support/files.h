#pragma once
// Files with given contents for tests.

#include <filesystem>
#include <string>

namespace nuvro::test {

// Writes contents to path as bytes, replacing the file; throws when it cannot.
void WriteFile(const std::filesystem::path& path, const std::string& contents = {});

// The whole contents of the file at path; the empty text when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

} // namespace nuvro::test
