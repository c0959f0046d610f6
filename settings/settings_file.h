#pragma once
// Reading one settings file: only a regular file of bounded size, without ever blocking. One
// implementation per platform.

#include <cstddef>
#include <optional>
#include <string>

namespace nuvro {

// A settings file holds two short values; anything near this size is no settings file.
// The messages name it in MiB.
inline constexpr std::size_t MaxSettingsFileMiB = 1;
inline constexpr std::size_t MaxSettingsFileBytes = MaxSettingsFileMiB * 1024 * 1024;

struct TSettingsFileText {
    std::string Text;
    // Whether users other than the owner and the group may read or write the file (POSIX);
    // always false where files are guarded otherwise.
    bool OthersMayAccess = false;
};

// The file's text; nullopt when there is no such file. Throws std::runtime_error naming the
// file, at once and after reading at most MaxSettingsFileBytes bytes, when it is not a regular
// file after following links (a FIFO, a device, a folder), when it is larger than
// MaxSettingsFileBytes, or when it cannot be read.
std::optional<TSettingsFileText> ReadSettingsFile(const std::string& path);

} // namespace nuvro
