#pragma once
// Type-ahead of the company list: the search prefix built from what the user types.

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace nuvro {

class TTypeAhead {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // A pause of this length or more since the previous typed character starts a new prefix.
    static constexpr std::chrono::milliseconds Pause{500};

    explicit TTypeAhead(Clock clock = std::chrono::steady_clock::now);

    // Appends a typed character to the prefix, emptied first after a pause; gives the prefix to
    // search for.
    const QString& Type(const QString& character);
    // Removes the last character of the prefix; gives the prefix to search for.
    const QString& Backspace();

private:
    Clock clock_;
    QString prefix_;
    std::optional<std::chrono::steady_clock::time_point> previousCharacter_;
};

// The index of the first of texts that begins with prefix without regard to case (0 for the
// empty prefix), or nullopt when none does.
std::optional<int> FindTypeAheadMatch(const QStringList& texts, const QString& prefix);

} // namespace nuvro
