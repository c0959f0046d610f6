#pragma once
// The error of the database layer: its message is the exact text shown to the user.

#include <stdexcept>

namespace nuvro {

class EDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace nuvro
