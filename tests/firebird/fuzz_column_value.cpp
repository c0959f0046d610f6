// libFuzzer entry: any bytes as a column value that the client delivered, of every type and
// character set, through the conversion every read uses. Texts come out bounded, and a bounded
// text is the head of the whole one.
#include "column_value.h"
#include "database_error.h"
#include "utf8.h"
#include "utf8_prefix.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct TColumnType {
    short SqlType;
    short Length; // what the client gives for the type; 0 for texts, sized from the input
};

constexpr std::array ColumnTypes{
    TColumnType{SQL_TEXT, 0},      TColumnType{SQL_VARYING, 0},   TColumnType{SQL_SHORT, 2},
    TColumnType{SQL_LONG, 4},      TColumnType{SQL_INT64, 8},     TColumnType{SQL_FLOAT, 4},
    TColumnType{SQL_DOUBLE, 8},    TColumnType{SQL_D_FLOAT, 8},   TColumnType{SQL_TYPE_DATE, 4},
    TColumnType{SQL_TYPE_TIME, 4}, TColumnType{SQL_TIMESTAMP, 8}, TColumnType{SQL_BLOB, 8},
    TColumnType{SQL_BOOLEAN, 1},   TColumnType{SQL_ARRAY, 8},
};

std::size_t Characters(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) {
        const std::size_t length = nuvro::Utf8CharacterLength(text, at);
        at += length != 0 ? length : 1;
    }
    return count;
}

// The value's text; failed tells when it has none.
std::string Convert(XSQLVAR& column, std::size_t maxCharacters, bool& failed) {
    try {
        failed = false;
        return nuvro::ColumnValueText(column, "C", maxCharacters);
    } catch (const nuvro::EDatabaseError&) {
        failed = true;
        return {};
    }
}

} // namespace

// The input: the type, the character set, the scale, the bound on characters (0: none), a
// declared length for texts, then the value's bytes as the client lays them out.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) {
        return 0;
    }
    const TColumnType type = ColumnTypes[data[0] % ColumnTypes.size()];
    XSQLVAR column{};
    column.sqltype = static_cast<short>(type.SqlType | (data[1] & 1));
    column.sqlsubtype = data[1];
    column.sqlscale = static_cast<short>(static_cast<std::int8_t>(data[2]));
    const std::size_t maxCharacters = data[3] == 0 ? static_cast<std::size_t>(-1) : data[3];
    const std::size_t valueSize = size - 6;
    if (type.Length != 0) {
        column.sqllen = type.Length;
    } else {
        // The declared length as the client gives it: never negative, and the buffer holds
        // it. Kept near the value's own size, so that runs go to values, not to padding.
        const std::size_t declared = (static_cast<std::size_t>(data[4]) << 8 | data[5]) %
                                     (std::min(valueSize, std::size_t{32760}) + 4);
        column.sqllen = static_cast<short>(declared);
    }
    // The row buffer as the query makes it: the declared length, after the length of a VARCHAR.
    std::size_t bufferSize = static_cast<std::size_t>(column.sqllen);
    if (type.SqlType == SQL_VARYING) {
        bufferSize += sizeof(short);
    }
    std::vector<char> buffer(bufferSize + 1, 0);
    std::memcpy(buffer.data(), data + 6, std::min(valueSize, bufferSize));
    column.sqldata = buffer.data();

    bool failed = false;
    const std::string bounded = Convert(column, maxCharacters, failed);
    bool wholeFailed = false;
    const std::string whole = Convert(column, static_cast<std::size_t>(-1), wholeFailed);
    if (failed != wholeFailed) {
        __builtin_trap();
    }
    // Only texts are cut; a number, a date or a time is short and always whole.
    const bool isText = type.SqlType == SQL_TEXT || type.SqlType == SQL_VARYING;
    const std::string expected =
        isText ? std::string(nuvro::Utf8Prefix(whole, maxCharacters)) : whole;
    if (!failed && (bounded != expected || (isText && Characters(bounded) > maxCharacters))) {
        __builtin_trap();
    }
    return 0;
}
