#pragma once
// What a scan of the data folder gives the connection screen.

#include "empresa.h"

#include <optional>
#include <string>
#include <vector>

namespace nuvro {

// What the one-by-one scan would have given: the records read before the first failure, in
// the folder's order, and that failure's message.
struct TScanOutcome {
    std::vector<TEmpresa> Companies;
    std::optional<std::string> Failure;
};

} // namespace nuvro
