#pragma once
// The work of the reader program: answering the launcher's reads one after the other.

#include "empresa.h"
#include "reader_protocol.h"

#include <cstdio>
#include <functional>

namespace nuvro {

using TCompanyFileRead =
    std::function<TEmpresa(const std::string& path, const TCredentials& credentials)>;

// Reads requests from in until it ends and answers each read on out with the record read by
// readCompany or the exact message of the exception it threw. Gives the program's exit code:
// 0 when in ends, 3 when a request is malformed or comes before the credentials (the message
// goes to standard error) or when out can no longer be written.
int ServeCompanyReads(std::FILE* in, std::FILE* out, const TCompanyFileRead& readCompany);

} // namespace nuvro
