/*
 * Finds the server mode in the text of a configuration, line by line and without copying it.
 * ServerModeValue strips each line of its comment and blanks and yields a value when the name
 * matches; the first such line decides, and its value is looked up in a table that maps two
 * spellings to each mode. Without such a line the mode is Super.
 */
#include "engine_server_mode.h"

#include "ascii_case.h"

#include <array>
#include <optional>
#include <utility>

namespace nuvro {

namespace {

constexpr std::string_view Blanks = " \t\r";

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

// The value of a "name = value" line whose name is ServerMode; nothing for any other line.
std::optional<std::string_view> ServerModeValue(std::string_view line) {
    line = Trimmed(line.substr(0, line.find('#')));
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos ||
        !EqualIgnoringAsciiCase(Trimmed(line.substr(0, equals)), "ServerMode")) {
        return std::nullopt;
    }
    std::string_view value = Trimmed(line.substr(equals + 1));
    // The size test keeps a lone quote from counting as both ends, where size - 2 would wrap
    // round.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = Trimmed(value.substr(1, value.size() - 2));
    }
    return value;
}

} // namespace

TEngineServerMode ServerModeOf(std::string_view configuration) {
    constexpr std::array<std::pair<std::string_view, TEngineServerMode>, 6> names = {{
        {"Super", TEngineServerMode::Super},
        {"ThreadedDedicated", TEngineServerMode::Super},
        {"SuperClassic", TEngineServerMode::SuperClassic},
        {"ThreadedShared", TEngineServerMode::SuperClassic},
        {"Classic", TEngineServerMode::Classic},
        {"MultiProcess", TEngineServerMode::Classic},
    }};
    while (!configuration.empty()) {
        const std::size_t end = configuration.find('\n');
        const std::optional<std::string_view> value = ServerModeValue(configuration.substr(0, end));
        // A last line without a newline takes all that is left, so the loop ends.
        configuration.remove_prefix(end == std::string_view::npos ? configuration.size() : end + 1);
        if (!value) {
            continue;
        }
        for (const auto& [name, mode] : names) {
            if (EqualIgnoringAsciiCase(*value, name)) {
                return mode;
            }
        }
        // A value outside the table also settles it: "ServerMode = Other" gives Super, even if a
        // later line says Classic.
        return TEngineServerMode::Super;
    }
    return TEngineServerMode::Super;
}

} // namespace nuvro
