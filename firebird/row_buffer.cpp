/*
 * Owns the memory a fetched row lands in: Resize makes an empty descriptor, and Bind, called once
 * the descriptor holds its column descriptions, gives each column a buffer and a null indicator.
 */
#include "row_buffer.h"

#include <algorithm>

namespace nuvro {

void TRowBuffer::Resize(short columns) {
    const short capacity = std::max<short>(columns, 1);
    storage_.assign(XSQLDA_LENGTH(capacity), 0);
    Descriptor()->version = SQLDA_VERSION1;
    Descriptor()->sqln = capacity;
}

void TRowBuffer::Bind() {
    XSQLDA* descriptor = Descriptor();
    data_.resize(static_cast<std::size_t>(descriptor->sqld));
    // Sized before the loop, because the columns keep pointers into it.
    indicators_.assign(static_cast<std::size_t>(descriptor->sqld), 0);
    for (short i = 0; i < descriptor->sqld; ++i) {
        XSQLVAR& column = descriptor->sqlvar[i];
        std::size_t size = static_cast<std::size_t>(column.sqllen);
        // A VARCHAR value follows its two-byte length: 10 declared bytes need 12, and 12 / 8 + 1
        // gives two words.
        if ((column.sqltype & ~1) == SQL_VARYING) {
            size += sizeof(short);
        }
        // Whole 8-byte words keep every value suitably aligned.
        data_[static_cast<std::size_t>(i)].assign(size / 8 + 1, 0);
        column.sqldata = reinterpret_cast<ISC_SCHAR*>(data_[static_cast<std::size_t>(i)].data());
        column.sqlind = &indicators_[static_cast<std::size_t>(i)];
    }
}

} // namespace nuvro
