#pragma once
// The text of a value in the row buffer the client filled: the one conversion every column
// read goes through. Internal to the database layer.

#include "firebird_api.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace nuvro {

// Enough bytes of a text, in any character set read here, to make maxCharacters characters:
// reading more of a long value would only be cut away.
std::size_t MostBytesFor(std::size_t maxCharacters);

// bytes, in the character set with Firebird's id characterSetId, as UTF-8 of at most
// maxCharacters characters. Throws EDatabaseError naming the column name for a character set
// this program cannot decode.
std::string ColumnBytesText(std::string_view bytes, int characterSetId, const std::string& name,
                            std::size_t maxCharacters);

// The text of column's value, which is not null and not a text blob (those need the database
// and are read by the caller), bounded like ColumnBytesText. column.sqldata holds what the
// client gives for its type: sqllen bytes, after the length for a VARCHAR. Throws
// EDatabaseError naming the column name for a type without a text form.
std::string ColumnValueText(const XSQLVAR& column, const std::string& name,
                            std::size_t maxCharacters);

} // namespace nuvro
