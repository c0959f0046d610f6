#pragma once
// A fresh folder under the system's temporary folder for one test, removed with everything in
// it when the object goes.

#include <filesystem>
#include <string>

namespace nuvro::test {

class TTemporaryFolder {
public:
    TTemporaryFolder();
    ~TTemporaryFolder();
    TTemporaryFolder(const TTemporaryFolder&) = delete;
    TTemporaryFolder& operator=(const TTemporaryFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The folder with its trailing separator, as the launcher is given data and program folders.
    std::string WithSeparator() const;

private:
    std::filesystem::path path_;
};

} // namespace nuvro::test
