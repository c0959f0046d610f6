/*
 * Flattens a configuration file and everything it includes into one text, then looks settings up
 * in that text. The expansion is recursive: ordinary lines are appended to a shared result, while
 * an include line has its macros replaced, its path matched against the disk part by part, and
 * each match read at once, so the included text lands where the line stood. The lookup returns a
 * view into the text it is given, so that text must outlive the value. Turning a value into a
 * number is a separate last step.
 */
#include "engine_configuration.h"

#include "ascii_case.h"

#include <fstream>
#include <iterator>

namespace nuvro {

namespace {

namespace fs = std::filesystem;

// The carriage return is here because lines are split at the newline alone: a file with CRLF
// endings would otherwise keep one at the end of each value and name.
constexpr std::string_view Blanks = " \t\r";
constexpr int MostIncludeDepth = 16;

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

// The name an include line names; nothing for any other line.
std::optional<std::string_view> IncludedName(std::string_view line) {
    constexpr std::string_view Keyword = "include";
    line = Trimmed(line);
    // The length test comes first, as the last test indexes the character after the keyword. The
    // line is already trimmed, so a longer one always yields a name that is not empty: "include"
    // alone is an ordinary line, while "include = x" names "= x".
    if (line.size() <= Keyword.size() ||
        !EqualIgnoringAsciiCase(line.substr(0, Keyword.size()), Keyword) ||
        (line[Keyword.size()] != ' ' && line[Keyword.size()] != '\t')) {
        return std::nullopt;
    }
    return Trimmed(line.substr(Keyword.size()));
}

std::string WithMacros(std::string name, const fs::path& including, const fs::path& root,
                       const fs::path& configurationFolder) {
    const std::pair<std::string_view, std::string> macros[] = {
        {"$(this)", including.parent_path().string()},
        {"$(root)", root.string()},
        {"$(dir_conf)", configurationFolder.string()},
    };
    for (const auto& [macro, value] : macros) {
        for (std::size_t at; (at = name.find(macro)) != std::string::npos;) {
            name.replace(at, macro.size(), value);
        }
    }
    return name;
}

// True when name matches pattern, where "*" matches any run of characters.
bool MatchesPattern(std::string_view name, std::string_view pattern) {
    const std::size_t star = pattern.find('*');
    if (star == std::string_view::npos) {
        return name == pattern;
    }
    // A name shorter than the text before the star differs from it and stops here, so the prefix
    // removed below is always there.
    if (name.substr(0, star) != pattern.substr(0, star)) {
        return false;
    }
    name.remove_prefix(star);
    pattern.remove_prefix(star + 1);
    // Tries each length for the star's run, the whole rest of the name included, without which a
    // closing "*" would match nothing. For "a.conf" and "*.conf", skip 0 compares "a.conf" with
    // ".conf" and fails; skip 1 matches.
    for (std::size_t skip = 0; skip <= name.size(); ++skip) {
        if (MatchesPattern(name.substr(skip), pattern)) {
            return true;
        }
    }
    return false;
}

// The files path names, following its parts from the first: a part with a "*" is matched
// against what its folder lists, in the order listed.
void AddMatches(const fs::path& folder, fs::path::const_iterator part, fs::path::const_iterator end,
                std::vector<fs::path>& matches) {
    std::error_code ignored;
    if (part == end) {
        if (fs::is_regular_file(folder, ignored)) {
            matches.push_back(folder);
        }
        return;
    }
    const std::string name = part->string();
    const auto next = std::next(part);
    // A plain part is joined without a look at the disk, so ".." works although no folder listing
    // holds it; whether the path exists is settled at its last part.
    if (name.find('*') == std::string::npos) {
        AddMatches(folder / *part, next, end, matches);
        return;
    }
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        if (MatchesPattern(entry.path().filename().string(), name)) {
            AddMatches(entry.path(), next, end, matches);
        }
    }
}

// One expansion: the nested reads all append to the same Result, with the root and the
// configuration folder fixed and only the including file changing.
class TReading {
public:
    TReading(const fs::path& root, const fs::path& configurationFolder)
        : root_(root), configurationFolder_(configurationFolder) {}

    void Read(const fs::path& file, int depth) {
        std::ifstream stream(file, std::ios::binary);
        if (!stream) {
            return;
        }
        Result.Files.push_back(file);
        const std::string text{std::istreambuf_iterator<char>(stream),
                               std::istreambuf_iterator<char>()};
        std::string_view rest = text;
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            const std::optional<std::string_view> included = IncludedName(line);
            if (!included) {
                // The newline is added even to a last line that had none, so that it cannot run
                // into the first line of whatever follows.
                Result.Text.append(line).append("\n");
                continue;
            }
            Result.Includes = true;
            // Bounds a file that includes itself: with one such line it is read at depths 0 to 16,
            // 17 times, and then the line is dropped.
            if (depth >= MostIncludeDepth) {
                continue;
            }
            const fs::path name =
                WithMacros(std::string(*included), file, root_, configurationFolder_);
            // The root goes in as the starting folder and only the rest is walked as parts.
            const fs::path whole = name.is_absolute() ? name : file.parent_path() / name;
            const fs::path parts = whole.relative_path();
            std::vector<fs::path> matches;
            AddMatches(whole.root_path(), parts.begin(), parts.end(), matches);
            for (const fs::path& match : matches) {
                Read(match, depth + 1);
            }
        }
    }

    TEngineConfiguration Result;

private:
    fs::path root_;
    fs::path configurationFolder_;
};

} // namespace

TEngineConfiguration ReadEngineConfiguration(const fs::path& file, const fs::path& root) {
    TReading reading(root, file.parent_path());
    reading.Read(file, 0);
    // Result is a member, not a local variable, so without the move it would be copied.
    return std::move(reading.Result);
}

std::optional<std::string_view> FirstValueOf(std::string_view configuration,
                                             std::string_view name) {
    while (!configuration.empty()) {
        const std::size_t end = configuration.find('\n');
        std::string_view line = configuration.substr(0, end);
        configuration.remove_prefix(end == std::string_view::npos ? configuration.size() : end + 1);
        // The comment is cut before quotes are looked at, so a "#" inside quotes ends the value
        // too.
        line = Trimmed(line.substr(0, line.find('#')));
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos ||
            !EqualIgnoringAsciiCase(Trimmed(line.substr(0, equals)), name)) {
            continue;
        }
        std::string_view value = Trimmed(line.substr(equals + 1));
        // The length test keeps a lone quote from counting as both the opening and the closing
        // one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = Trimmed(value.substr(1, value.size() - 2));
        }
        // The first line for the name decides even when its value is empty, which differs from no
        // line at all.
        return value;
    }
    return std::nullopt;
}

std::optional<std::int64_t> IntegerSettingOf(std::string_view value) {
    const bool negative = value.starts_with('-');
    value.remove_prefix(negative ? 1 : 0);
    int shift = 0;
    if (!value.empty()) {
        switch (value.back()) {
        case 'k':
        case 'K':
            shift = 10;
            break;
        case 'm':
        case 'M':
            shift = 20;
            break;
        case 'g':
        case 'G':
            shift = 30;
            break;
        default:
            break;
        }
        // One suffix at most is taken off: "-8M" leaves 8 with shift 20, giving -8388608, while
        // "8KB" and "8 K" fail the digit test below.
        value.remove_suffix(shift != 0 ? 1 : 0);
    }
    if (value.empty() || value.size() > 15 || value.find_first_not_of("0123456789") != value.npos) {
        return std::nullopt;
    }
    std::int64_t number = 0;
    for (const char digit : value) {
        number = number * 10 + (digit - '0');
    }
    number <<= shift;
    return negative ? -number : number;
}

} // namespace nuvro
