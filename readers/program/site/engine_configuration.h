#pragma once
// A firebird.conf as the Firebird 3 engine reads it: the files its include lines name put in
// place of those lines, and the values of its settings.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvro {

struct TEngineConfiguration {
    // The lines of the file, with the lines of each file an include line names in its place.
    std::string Text;
    // Every file read: the configuration file first, then the included ones in the order read.
    std::vector<std::filesystem::path> Files;
    // True when a line includes a file: the engine then opens and lists every folder from the
    // root down to the included file, whatever its name.
    bool Includes = false;
};

// Reads file as the engine does (nothing when it cannot be read). A line "include NAME" (the
// word in any letter case, the rest of the line the name, comment signs and quotes included)
// reads the files NAME names in its place: NAME relative to the including file's folder unless
// absolute; $(this) the including file's folder, $(root) root, $(dir_conf) the folder of file;
// a "*" in any part of it matching any run of characters, the matches taken in the order the
// folder lists them. A name without a match adds nothing (where it holds no "*" the engine fails
// every attach instead). Includes nest up to 16 deep.
TEngineConfiguration ReadEngineConfiguration(const std::filesystem::path& file,
                                             const std::filesystem::path& root);

// The value of the first "name = value" line for name (in any letter case) of configuration,
// read as the engine reads it: a "#" starts a comment, blanks around the name and the value do
// not count, nor double quotes around the value; nothing when no line sets it.
std::optional<std::string_view> FirstValueOf(std::string_view configuration, std::string_view name);

// An integer setting as the engine reads it: decimal digits, maybe after a "-", maybe followed by
// K, M or G (in any letter case; times 1,024 each); nothing for anything else, which leaves the
// setting at its default.
std::optional<std::int64_t> IntegerSettingOf(std::string_view value);

} // namespace nuvro
