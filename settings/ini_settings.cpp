#include "ini_settings.h"

#include "ascii_case.h"

#include <algorithm>
#include <sstream>

namespace nuvro {

namespace {

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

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

} // namespace

TIniSettings TIniSettings::Parse(const std::string& text) {
    TIniSettings settings;
    std::istringstream lines(text);
    std::string line;
    std::string section = GeneralSection;
    while (std::getline(lines, line)) {
        line = Trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            section = Trim(line.substr(1, line.size() - 2));
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        settings.SetValue(section, Trim(line.substr(0, equals)),
                          Unquote(Trim(line.substr(equals + 1))));
    }
    return settings;
}

std::optional<std::string> TIniSettings::Value(const std::string& section,
                                               const std::string& key) const {
    for (const Entry& entry : entries_) {
        if (EqualIgnoringAsciiCase(entry.Section, section) &&
            EqualIgnoringAsciiCase(entry.Key, key)) {
            return entry.Value;
        }
    }
    return std::nullopt;
}

void TIniSettings::SetValue(const std::string& section, const std::string& key,
                            const std::string& value) {
    for (Entry& entry : entries_) {
        if (EqualIgnoringAsciiCase(entry.Section, section) &&
            EqualIgnoringAsciiCase(entry.Key, key)) {
            entry.Value = value;
            return;
        }
    }
    entries_.push_back({section, key, value});
}

std::string TIniSettings::Text() const {
    std::vector<std::string> sections;
    for (const Entry& entry : entries_) {
        if (std::none_of(sections.begin(), sections.end(), [&](const std::string& s) {
                return EqualIgnoringAsciiCase(s, entry.Section);
            })) {
            sections.push_back(entry.Section);
        }
    }
    std::string text;
    for (const std::string& section : sections) {
        if (!text.empty()) {
            text += '\n';
        }
        text += "[" + section + "]\n";
        for (const Entry& entry : entries_) {
            if (EqualIgnoringAsciiCase(entry.Section, section)) {
                text += entry.Key + "=" + Quote(entry.Value) + "\n";
            }
        }
    }
    return text;
}

} // namespace nuvro
