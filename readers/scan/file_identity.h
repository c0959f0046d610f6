#pragma once
// Which file a name stands for, after following links: the engine opens a database file for one
// process at a time, so two names of one file must not be read side by side. It carries the
// file's owner too: a reader reads the files of one account only.

#include <cstdint>
#include <optional>
#include <string>

namespace nuvro {

// The account that owns a file: its user id (POSIX).
using TFileOwner = std::uint32_t;

// The file's volume and its number on that volume, and who owns it.
struct TFileIdentity {
    std::uint64_t Volume = 0;
    std::uint64_t File = 0;
    // nullopt where files have no owner the readers are held to (Windows).
    std::optional<TFileOwner> Owner;
    // The file alone: each name's owner is looked up on its own, and a change of owner in
    // between leaves the names those of one file.
    bool operator==(const TFileIdentity& other) const {
        return Volume == other.Volume && File == other.File;
    }
};

// The identity of the file that path names, links followed; nullopt when it cannot be told (a
// missing or unreadable file), which leaves the name to fail on its own when it is read.
std::optional<TFileIdentity> FileIdentityOf(const std::string& path);

} // namespace nuvro
