#include "ini_settings.h"

#include "ascii_case.h"

// Only the byte-oriented reader is used, so none of the library's text conversions are needed.
// Debian's header keeps the template's definitions behind SI_IMPLEMENTATION (for its own
// library build); with it the header stands alone, as the Windows build needs.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
#include <algorithm>
#include <new>
#include <string_view>

namespace nuvro {

namespace {

// The library's calls on text in memory fail only for want of memory.
void Check(SI_Error result) {
    if (result < 0) {
        throw std::bad_alloc();
    }
}

// What Qt writes before the first section belongs to [General].
constexpr const char* NoSection = "";

std::string Unquote(const std::string& value) {
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
        return value;
    }
    std::string plain;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        if (value[i] == '\\' && i + 2 < value.size()) {
            ++i;
        }
        plain += value[i];
    }
    return plain;
}

std::string Quote(const std::string& value) {
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + '"';
}

// The comment lines after the last section or key, which the library, keeping each comment
// with what follows it, would drop.
std::string TrailingComments(const std::string& text) {
    std::size_t block = std::string::npos; // where the comments after the last entry begin
    for (std::size_t lineStart = 0; lineStart < text.size();) {
        // The library ends a line at a carriage return as well as at a line feed.
        const std::size_t lineEnd = std::min(text.find_first_of("\r\n", lineStart), text.size());
        const std::size_t first = text.find_first_not_of(" \t", lineStart);
        if (first < lineEnd) {
            const bool isComment = text[first] == ';' || text[first] == '#';
            if (!isComment) {
                block = std::string::npos;
            } else if (block == std::string::npos) {
                block = lineStart;
            }
        }
        lineStart = lineEnd + 1;
    }
    return block == std::string::npos ? std::string() : text.substr(block);
}

} // namespace

struct TIniSettings::TFile {
    // Keys and sections without regard to ASCII case, one value per key, a value per line.
    CSimpleIniA Ini{true, false, false};
    std::string TrailingComments;

    TFile() { Ini.SetSpaces(false); }

    // The section that holds key: a key of [General] may stand before the first section.
    const char* SectionOf(const std::string& section, const std::string& key) const {
        if (EqualIgnoringAsciiCase(section, GeneralSection) &&
            Ini.GetValue(GeneralSection, key.c_str()) == nullptr &&
            Ini.GetValue(NoSection, key.c_str()) != nullptr) {
            return NoSection;
        }
        return section.c_str();
    }
};

TIniSettings::TIniSettings() : file_(std::make_unique<TFile>()) {}
TIniSettings::~TIniSettings() = default;
TIniSettings::TIniSettings(TIniSettings&&) noexcept = default;
TIniSettings& TIniSettings::operator=(TIniSettings&&) noexcept = default;

TIniSettings TIniSettings::Parse(const std::string& text) {
    TIniSettings settings;
    Check(settings.file_->Ini.LoadData(text));
    settings.file_->TrailingComments = TrailingComments(text);
    return settings;
}

std::optional<std::string> TIniSettings::Value(const std::string& section,
                                               const std::string& key) const {
    const char* value = file_->Ini.GetValue(file_->SectionOf(section, key), key.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return Unquote(value);
}

void TIniSettings::SetValue(const std::string& section, const std::string& key,
                            const std::string& value) {
    Check(file_->Ini.SetValue(file_->SectionOf(section, key), key.c_str(), Quote(value).c_str()));
}

std::string TIniSettings::Text() const {
    std::string text;
    Check(file_->Ini.Save(text));
    // The reader drops a byte order mark at the start of a file. A key that begins with one
    // (a mark found in mid-file) and is written first keeps it behind a mark of the file's own;
    // without that, a key such as "<mark>[x" would come back as a section.
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(ByteOrderMark)) {
        text.insert(0, ByteOrderMark);
    }
    if (!file_->TrailingComments.empty()) {
        text += "\n" + file_->TrailingComments;
        if (text.back() != '\n') {
            text += '\n';
        }
    }
    return text;
}

} // namespace nuvro
