#pragma once
// The INI settings file as Qt's settings class writes it: "[Section]" lines, "key=value" lines,
// ";" or "#" comment lines, keys outside any section counted in "[General]". Values may be in
// double quotes, inside which "\"" and "\\" stand for a quote and a backslash. A file read and
// written again keeps its comments and the order of its keys.

#include <memory>
#include <optional>
#include <string>

namespace nuvro {

inline constexpr const char* GeneralSection = "General";

class TIniSettings {
public:
    TIniSettings();
    ~TIniSettings();
    TIniSettings(TIniSettings&&) noexcept;
    TIniSettings& operator=(TIniSettings&&) noexcept;

    static TIniSettings Parse(const std::string& text);

    // Section and key compared without regard to ASCII letter case.
    std::optional<std::string> Value(const std::string& section, const std::string& key) const;
    // Replaces the value where the key stands, or adds the key at the end of its section.
    void SetValue(const std::string& section, const std::string& key, const std::string& value);
    // The settings as file text. Values set here are written in quotes, so any text comes back
    // as it went in (line breaks aside, which values cannot hold); the rest stays as it was read.
    std::string Text() const;

private:
    struct TFile;
    std::unique_ptr<TFile> file_;
};

} // namespace nuvro
