#pragma once
// The database parameter block handed to the client's attach. Internal to the database layer.

#include "sql_connection.h"

#include <string>
#include <string_view>
#include <vector>

namespace nuvro {

// The block's bytes: the version, then one tag, length and value per item. It holds the
// password, so it is wiped when it goes.
class TParameterBlock {
public:
    TParameterBlock();
    ~TParameterBlock();
    TParameterBlock(const TParameterBlock&) = delete;
    TParameterBlock& operator=(const TParameterBlock&) = delete;
    // A moved block leaves nothing behind to wipe.
    TParameterBlock(TParameterBlock&&) = default;
    TParameterBlock& operator=(TParameterBlock&&) = delete;

    // Throws EDatabaseError naming what when value does not fit the block's one-byte length.
    void AddText(char tag, std::string_view value, const char* what);
    void AddByte(char tag, unsigned char value);
    // An item that is present or absent and has no value.
    void AddFlag(char tag);

    std::string_view Bytes() const { return {bytes_.data(), bytes_.size()}; }

private:
    std::vector<char> bytes_;
};

// The block for an attach as userName with password (both always, empty or not), in
// SqlDialect, with the mark that the file name is given in UTF-8, so that the client reads
// every Unicode name alike whatever the system's code page, with the database's triggers and
// its garbage collection (and so any sweep) left off, so that the attach runs none of the
// database's own code, and the client's per-attach configuration when there is one
// (attach_route.h).
TParameterBlock AttachParameters(const std::string& userName, const std::string& password,
                                 std::string_view configuration = {});

} // namespace nuvro
