#include "temporary_folder.h"

#include <chrono>
#include <random>
#include <stdexcept>

namespace nuvro::test {

namespace fs = std::filesystem;

// std::filesystem rather than mkdtemp, so the Windows tests use the same folder: a random name,
// taken only when no other process has made it first.
TTemporaryFolder::TTemporaryFolder() {
    std::random_device device;
    std::mt19937_64 random(
        device() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() / ("nuvro-test-" + std::to_string(random()));
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

// Tests leave entries read-only or unsearchable; each is given back to its owner before it goes.
TTemporaryFolder::~TTemporaryFolder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto entry = fs::recursive_directory_iterator(
             path_, fs::directory_options::skip_permission_denied, ignored);
         entry != fs::recursive_directory_iterator(); entry.increment(ignored)) {
        if (!entry->is_symlink(ignored)) {
            fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(path_, ignored);
}

std::string TTemporaryFolder::WithSeparator() const {
    return path_.string() + static_cast<char>(fs::path::preferred_separator);
}

} // namespace nuvro::test
