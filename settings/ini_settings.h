#pragma once
// A small INI settings file as Qt's settings class writes it: "[Section]" lines, "key=value"
// lines, ";" or "#" comment lines, keys outside any group in "[General]". Values may be in
// double quotes, inside which "\"" and "\\" stand for a quote and a backslash.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nuvro {

inline constexpr const char* GeneralSection = "General";

class TIniSettings {
public:
    static TIniSettings Parse(const std::string& text);

    // Section and key compared without regard to ASCII letter case.
    std::optional<std::string> Value(const std::string& section, const std::string& key) const;
    void SetValue(const std::string& section, const std::string& key, const std::string& value);
    // The settings as file text; values are written in quotes, so any text comes back as it
    // went in (line breaks aside, which values cannot hold).
    std::string Text() const;

private:
    struct Entry {
        std::string Section;
        std::string Key;
        std::string Value;
    };
    std::vector<Entry> entries_;
};

} // namespace nuvro
