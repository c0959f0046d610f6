#pragma once
// Which of the client's ways to a local database file an attach may take, and the client's
// per-attach configuration that holds it to that way. Which way a file takes is its reader's
// choice (readers/program/reading/attach_route_choice.h).

#include <string>
#include <string_view>

namespace nuvro {

enum class TAttachRoute {
    // The client's own providers, as its configuration has them.
    ClientDefault,
    // The embedded engine alone: a file the account can open itself.
    EmbeddedEngine,
    // The Firebird server of this machine alone, reached through the client's loopback provider
    // (127.0.0.1, the client's default port): a file the account cannot open itself, as where
    // the server's account owns the company files.
    LocalServer,
};

// The client's per-attach configuration for route (firebird.conf's form).
//
// Wherever the attach may reach the embedded engine (EmbeddedEngine, ClientDefault), it sets
// the engine's page cache for a file whose header asks for none to a few pages, not the 2,048
// of the engine's default configuration: a connection here reads one row, and the engine
// reserves and sets up its whole cache at every attach; and garbage collection without the
// engine's collector thread. A header's own page cache still wins (the engine's rule). A server
// keeps its own configuration for an attach that reaches it and ignores these lines, so a
// database it shares with other users keeps its cache.
//
// EmbeddedEngine leaves the loopback provider out: a file the engine fails (an empty, a
// truncated or a damaged file) would otherwise go to whatever listens on the loopback port,
// with the password and the path, and take seconds where the engine fails it at once; the
// engine's message is what the client reported for it anyway.
//
// LocalServer leaves the embedded engine out, so that the server's own answer (a wrong login)
// is the one reported, and lets the client authenticate only by SRP, with wire encryption
// required: the port is not a privileged one, and any local account may listen there when no
// server does. SRP gives such a listener neither the password nor anything to test guesses of
// it against, and no encryption can be agreed without the password's verifier, so no request
// goes further.
std::string_view AttachConfiguration(TAttachRoute route);

} // namespace nuvro
