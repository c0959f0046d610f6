#include "engine_server_mode.h"

#include "ascii_case.h"
#include "engine_configuration.h"

#include <array>
#include <optional>
#include <utility>

namespace nuvro {

TEngineServerMode ServerModeOf(std::string_view configuration) {
    constexpr std::array<std::pair<std::string_view, TEngineServerMode>, 6> names = {{
        {"Super", TEngineServerMode::Super},
        {"ThreadedDedicated", TEngineServerMode::Super},
        {"SuperClassic", TEngineServerMode::SuperClassic},
        {"ThreadedShared", TEngineServerMode::SuperClassic},
        {"Classic", TEngineServerMode::Classic},
        {"MultiProcess", TEngineServerMode::Classic},
    }};
    // The first line that sets it counts, one with a value the engine does not know included.
    const std::optional<std::string_view> value = FirstValueOf(configuration, "ServerMode");
    for (const auto& [name, mode] : names) {
        if (value && EqualIgnoringAsciiCase(*value, name)) {
            return mode;
        }
    }
    return TEngineServerMode::Super;
}

} // namespace nuvro
