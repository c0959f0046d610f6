#include "column_value.h"

#include "character_sets.h"
#include "column_text.h"
#include "database_error.h"
#include "utf8_prefix.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace nuvro {

namespace {

template <typename Value> Value Read(const XSQLVAR& column) {
    Value value;
    std::memcpy(&value, column.sqldata, sizeof value);
    return value;
}

std::string TypeName(const XSQLVAR& column) {
    switch (column.sqltype & ~1) {
    case SQL_BLOB:
        return "BLOB SUB_TYPE " + std::to_string(column.sqlsubtype);
    case SQL_ARRAY:
        return "ARRAY";
    case SQL_BOOLEAN:
        return "BOOLEAN";
    case SQL_NULL:
        return "NULL";
    default:
        return "of code " + std::to_string(column.sqltype & ~1);
    }
}

[[noreturn]] void ThrowUnreadable(const std::string& name, const std::string& what) {
    throw EDatabaseError("Field '" + name + "' has " + what + ", which cannot be read as text");
}

// No character of the supported sets takes more than four bytes (UTF-8, GB18030), and a byte
// the set does not define stands for one replacement character.
constexpr std::size_t MostBytesPerCharacter = 4;

} // namespace

std::size_t MostBytesFor(std::size_t maxCharacters) {
    constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
    return maxCharacters > most / MostBytesPerCharacter ? most
                                                        : maxCharacters * MostBytesPerCharacter;
}

std::string ColumnBytesText(std::string_view bytes, int characterSetId, const std::string& name,
                            std::size_t maxCharacters) {
    const auto characterSet = CharacterSetById(characterSetId);
    if (!characterSet) {
        ThrowUnreadable(name, "character set " + std::to_string(characterSetId));
    }
    // A character cut at the end of the bytes kept decodes past the first maxCharacters ones,
    // so the cut below removes it.
    const std::string text =
        DecodeToUtf8(bytes.substr(0, MostBytesFor(maxCharacters)), *characterSet);
    return std::string(Utf8Prefix(text, maxCharacters));
}

std::string ColumnValueText(const XSQLVAR& column, const std::string& name,
                            std::size_t maxCharacters) {
    const auto declaredLength = static_cast<std::size_t>(std::max<short>(column.sqllen, 0));
    switch (column.sqltype & ~1) {
    case SQL_TEXT:
        // The character set id is the low byte of the subtype; the high byte is the collation.
        return ColumnBytesText(std::string_view(column.sqldata, declaredLength),
                               column.sqlsubtype & 0xFF, name, maxCharacters);
    case SQL_VARYING: {
        // The client never gives more than the declared length; the buffer holds no more.
        const std::size_t length =
            std::min<std::size_t>(Read<unsigned short>(column), declaredLength);
        return ColumnBytesText(std::string_view(column.sqldata + sizeof(short), length),
                               column.sqlsubtype & 0xFF, name, maxCharacters);
    }
    case SQL_SHORT:
        return FormatScaledInteger(Read<short>(column), column.sqlscale);
    case SQL_LONG:
        return FormatScaledInteger(Read<ISC_LONG>(column), column.sqlscale);
    case SQL_INT64:
        return FormatScaledInteger(Read<ISC_INT64>(column), column.sqlscale);
    case SQL_FLOAT:
        return FormatFloat(Read<float>(column));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return FormatDouble(Read<double>(column));
    case SQL_TYPE_DATE:
        return FormatDate(Read<ISC_DATE>(column));
    case SQL_TYPE_TIME:
        return FormatTime(Read<ISC_TIME>(column));
    case SQL_TIMESTAMP: {
        const auto stamp = Read<ISC_TIMESTAMP>(column);
        return FormatTimestamp(stamp.timestamp_date, stamp.timestamp_time);
    }
    default:
        ThrowUnreadable(name, "type " + TypeName(column));
    }
}

} // namespace nuvro
