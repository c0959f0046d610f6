#pragma once
// Which file a name stands for, after following links: the engine opens a database file for one
// process at a time, so two names of one file must not be read side by side.

#include <cstdint>
#include <optional>
#include <string>

namespace nuvro {

// The file's volume and its number on that volume.
struct TFileIdentity {
    std::uint64_t Volume = 0;
    std::uint64_t File = 0;
    bool operator==(const TFileIdentity&) const = default;
};

// The identity of the file that path names, links followed; nullopt when it cannot be told (a
// missing or unreadable file), which leaves the name to fail on its own when it is read.
std::optional<TFileIdentity> FileIdentityOf(const std::string& path);

} // namespace nuvro
