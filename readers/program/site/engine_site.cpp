/*
 * Works out the server's port and the temporary folders from configuration text. Both functions
 * start from FirstValueOf and share no state, so they can be called in either order. The port is
 * sought as a number, then through the service name, then as the built-in fallback, and the first
 * hit wins.
 */
#include "engine_site.h"

namespace nuvro {

namespace {

// Firebird's service name and port, as the client falls back to the port when the services
// database does not know the name.
constexpr std::string_view FirebirdServiceName = "gds_db";
constexpr std::uint16_t FirebirdServicePort = 3050;

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::optional<std::uint16_t> ServerPortOf(std::string_view configuration,
                                          const TServiceLookUp& lookUp) {
    if (const auto value = FirstValueOf(configuration, "RemoteServicePort")) {
        if (const std::optional<std::int64_t> port = IntegerSettingOf(*value)) {
            // The cast keeps the low 16 bits: 65536 becomes 0 and falls through to the service
            // name, while 65537 gives port 1.
            if (const auto kept = static_cast<std::uint16_t>(*port); kept != 0) {
                return kept;
            }
        }
    }
    const std::string name(
        FirstValueOf(configuration, "RemoteServiceName").value_or(FirebirdServiceName));
    // The five-character cap keeps stoul within range; a longer run of digits goes to lookUp as a
    // name.
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos &&
        name.size() <= 5) {
        return static_cast<std::uint16_t>(std::stoul(name));
    }
    if (const std::optional<std::uint16_t> port = lookUp(name)) {
        return port;
    }
    if (name == FirebirdServiceName) {
        return FirebirdServicePort;
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> TemporaryFoldersOf(std::string_view configuration) {
    std::vector<std::filesystem::path> folders;
    std::string_view list = FirstValueOf(configuration, "TempDirectories").value_or("");
    while (!list.empty()) {
        const std::size_t end = list.find(';');
        const std::filesystem::path folder(Trimmed(list.substr(0, end)));
        // Without a further ";" the whole rest is consumed, which ends the loop.
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
        if (folder.is_absolute()) {
            folders.push_back(folder);
        }
    }
    return folders;
}

} // namespace nuvro
