#pragma once
// Which way a reader attaches a company file, all in one place: the route a file is tried by
// first (the embedded engine for a file the account can open itself, the local server on the
// loopback for one it cannot), the embedded engine where no server answers, and how a file the
// embedded engine refuses although another way to it may open it is read: a file that another
// program has open (another launcher's reader, the business application through its own
// embedded engine, or the machine's Firebird server), and a file the account may read but not
// write. The database layer attaches by the route it is given (attach_route.h). The first route
// is one implementation per platform.

#include "attach_route.h"
#include "empresa.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace nuvro {

// The route the file at path (as the client is given it) is tried by first.
TAttachRoute FirstRouteFor(const std::string& path);

// Reads by route through read. A read by the local server's route that no server answers
// (ENoServerAnswered) is read by the embedded engine instead: its own account of the file
// ("Permission denied") is what the client's default order (engine first) reports for it.
TEmpresa ReadByRoute(TAttachRoute route, const std::function<TEmpresa(TAttachRoute route)>& read);

// How long a file another program has open is waited for before the local server is asked for
// it. Another launcher's reader holds a file for some milliseconds, but its first file for as
// long as loading the engine takes, which on a busy machine is seconds (two scans at once on two
// cores at a load of 15 met a first file held past 2 s in each of two runs); a program that
// keeps a file open (the business application, an idle client) keeps it far longer, and only
// the server can share it.
inline constexpr std::chrono::milliseconds HeldFileWaitLimit = std::chrono::seconds(5);

// Reads the file by the route given, or by its first route (FirstRouteFor, ReadByRoute).
using TRoutedRead = std::function<TEmpresa(std::optional<TAttachRoute> route)>;

// Reads the file through read. When the engine answers that another engine instance has the
// file open, the local server is asked for it at once (the holder may be that server); when
// the server does not read it, waiting() is called once and the read is tried again after short
// pauses that grow longer, for up to waitLimit; a file the account may not write, or one still
// held after that, is read through the local server alone. When that too is refused (no server
// answers, or the server meets the same refusal), the engine's first refusal is thrown; the
// server's own failure otherwise (a wrong password). Every other failure is thrown as it comes.
TEmpresa ReadWaitingForHeldFile(const TRoutedRead& read, const std::function<void()>& waiting,
                                std::chrono::milliseconds waitLimit = HeldFileWaitLimit);

} // namespace nuvro
