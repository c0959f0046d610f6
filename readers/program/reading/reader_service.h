#pragma once
// The work of the reader program: answering the launcher's reads one after the other.

#include "empresa.h"
#include "reader_protocol.h"

#include <cstdio>
#include <functional>

namespace nuvro {

// The read of one company file with the account the launcher sent; it calls waiting() when it
// waits for the file, which another program has open.
using TCompanyFileRead =
    std::function<TEmpresa(const std::string& path, const std::function<void()>& waiting)>;
// Gives the reads of the account the launcher sent; called when the account comes.
using TAccountReads = std::function<TCompanyFileRead(TCredentials account)>;

// Reads requests from in until it ends and answers each read on out with the trade name and tax
// id of the record read by the reads readsFor gave for the account (the launcher keeps the path
// it sent) or the exact message of the exception they threw; a THeldFileNote goes out first when
// the read says it waits. Begins no read once the launcher has asked the reader to end
// (reader_end_request.h).
// Gives the program's exit code: 0 when in ends or the reader was asked to end, 3 when a request
// is malformed or comes before the account (the message goes to standard error) or when out can
// no longer be written.
int ServeCompanyReads(std::FILE* in, std::FILE* out, const TAccountReads& readsFor);

} // namespace nuvro
