/*
 * Tells a file by the device and inode that stat finds behind any links, and adds its owner's user
 * id.
 */
#include "file_identity.h"

#include <sys/stat.h>
#include <type_traits>

namespace nuvro {

// Keeps the owner cast below lossless: cut short, two accounts' ids could compare equal.
static_assert(std::is_unsigned_v<uid_t> && sizeof(uid_t) <= sizeof(TFileOwner));

std::optional<TFileIdentity> FileIdentityOf(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return TFileIdentity{static_cast<std::uint64_t>(status.st_dev),
                         static_cast<std::uint64_t>(status.st_ino),
                         static_cast<TFileOwner>(status.st_uid)};
}

} // namespace nuvro
