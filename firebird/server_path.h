#pragma once
// How the Firebird client reads a database path: a local file, or a database on a server
// named in front of it ("server:path", and the protocol prefixes "inet://" and the like, which
// hold a colon too). One implementation per platform, following that platform's client.

#include <string_view>

namespace nuvro {

// True when the client would take path for a server's database and try the network for it.
bool ClientTakesForServerPath(std::string_view path);

} // namespace nuvro
