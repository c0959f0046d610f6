#pragma once
// A forward-only query on a TSQLConnection: runs one statement in a read-only transaction and
// reads the columns of its rows as text, one row after the other.

#include "sql_connection.h"

#include <cstddef>
#include <memory>
#include <string>

namespace nuvro {

// No bound on the characters of a text read.
inline constexpr std::size_t UnboundedText = static_cast<std::size_t>(-1);

class TSQLQuery {
public:
    // The query uses connection, which must outlive it.
    explicit TSQLQuery(TSQLConnection& connection);
    ~TSQLQuery();
    TSQLQuery(const TSQLQuery&) = delete;
    TSQLQuery& operator=(const TSQLQuery&) = delete;

    std::string SQL;

    // Runs SQL and makes its first row, if any, the current row. Throws EDatabaseError with the
    // client's text for a failed statement.
    void Open();
    // True when the statement gave no row.
    bool IsEmpty() const;
    // Makes the next row the current one; false, with no current row, when there is none.
    // Throws EDatabaseError with the client's text for a failed fetch.
    bool Next();

    // The value of the current row's column name (found without regard to case) as text:
    // the empty text for a null value or when there is no row; of a longer text, only its
    // first maxCharacters characters are read. Throws EDatabaseError "Field '<name>' not
    // found" for a name the result does not have, and an error naming the column and its
    // type for a type that has no text form.
    std::string FieldAsText(const std::string& name,
                            std::size_t maxCharacters = UnboundedText) const;

private:
    void FetchRow();

    struct TState;
    TSQLConnection& connection_;
    std::unique_ptr<TState> state_;
};

} // namespace nuvro
