#pragma once
// Whether a file is there, by its folder entry alone.

#include <string>

namespace nuvro {

// True when path names an existing entry that is not a directory (links are followed); false
// for a missing entry, a missing or unsearchable folder, and a directory. Names are matched as
// the file system matches them. Never opens the file. One per platform.
bool FileIsPresent(const std::string& path);

} // namespace nuvro
