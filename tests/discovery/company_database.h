#pragma once
// Real company database files for tests, made with the project's own tool in a temporary
// folder that goes with the fixture.

#include <filesystem>
#include <string>
#include <vector>

namespace nuvro::test {

// A fresh temporary folder, removed with everything in it when the object goes.
class TTemporaryFolder {
public:
    TTemporaryFolder();
    ~TTemporaryFolder();
    TTemporaryFolder(const TTemporaryFolder&) = delete;
    TTemporaryFolder& operator=(const TTemporaryFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The folder with its trailing separator, as a data folder is given.
    std::string WithSeparator() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};

// Runs scripts/make-company-db with options for the database file path; fails the test
// with the tool's output when it fails.
void MakeCompanyDatabase(const std::filesystem::path& file,
                         const std::vector<std::string>& options);

// Runs an isql-fb script (UTF-8, connection character set UTF8) that creates its own database.
void RunIsql(const std::string& script);

// The names of folder's entries in the order the system lists them.
std::vector<std::string> ListedNames(const std::filesystem::path& folder);

} // namespace nuvro::test
