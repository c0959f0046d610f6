#pragma once
// The engine's architecture as a firebird.conf selects it (its ServerMode setting). In the
// default Super mode an engine opens a database file for itself alone; in Classic and
// SuperClassic several processes open one file at once and coordinate through one lock table,
// the one of their common lock folder.

#include <string_view>

namespace nuvro {

enum class TEngineServerMode {
    Super,
    SuperClassic,
    Classic,
};

// The mode that the configuration text (a firebird.conf's content, its includes put in place:
// engine_configuration.h) selects, read as the engine
// reads it: the first ServerMode line counts; the name and the value in any letter case, the
// value maybe in double quotes, a "#" starting a comment; the older names ThreadedDedicated,
// ThreadedShared and MultiProcess; no such line, or a value the engine does not know, is Super.
TEngineServerMode ServerModeOf(std::string_view configuration);

// True where processes share a database file and so must share the engine's lock folder.
inline bool SharesEngineLocks(TEngineServerMode mode) {
    return mode != TEngineServerMode::Super;
}

} // namespace nuvro
