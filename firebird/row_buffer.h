#pragma once
// The output descriptor of a statement and the buffers the client fills with one row.
// Internal to the database layer.

#include "firebird_api.h"

#include <cstdint>
#include <vector>

namespace nuvro {

class TRowBuffer {
public:
    explicit TRowBuffer(short columns) { Resize(columns); }

    // Room for the description of columns columns (at least one).
    void Resize(short columns);
    XSQLDA* Descriptor() { return reinterpret_cast<XSQLDA*>(storage_.data()); }
    const XSQLDA* Descriptor() const { return reinterpret_cast<const XSQLDA*>(storage_.data()); }

    // Points every described column at its own data and null indicator.
    void Bind();

private:
    std::vector<std::uint64_t> storage_;
    std::vector<std::vector<std::uint64_t>> data_;
    std::vector<short> indicators_;
};

} // namespace nuvro
